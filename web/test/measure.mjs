// The web page's speed figures, measured in headless Chromium beside the
// native kova of the same tree (node measure.mjs; prints, never fails):
// - a song rendered to WAV on the page against `kova play SONG -o` natively,
//   each the best of five runs (the page's from handing the file to its
//   worker to having the WAV file back; the native one from process start);
// - the share of a core that the demonstration takes while it plays live:
//   the CPU time of the page's main thread (where its script and the
//   WebAssembly run) and of all of Chromium, from /proc, beside DevTools'
//   busy time of the main thread and the page's count of the program's
//   own slices.
import {execFileSync} from 'node:child_process';
import {existsSync, mkdtempSync, readdirSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

import {locate, openPage, renderOnPage, startDemo} from './page-driver.mjs';

const kRuns = 5;
const kDemoSeconds = 20;

// CPU seconds (user and system) of a process or thread, from /proc.
function cpuSeconds(statPath) {
  const fields = readFileSync(statPath, 'latin1').replace(/^.*\) /s, '').split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;  // utime, stime in clock ticks (100 a second)
}

// Chromium's processes (the browser's and its children's), and the main
// threads of its renderers, one of which runs the page's script and
// WebAssembly (the busiest: the others idle).
function chromiumProcesses(browserPid) {
  const parents = new Map();
  for (const name of readdirSync('/proc').filter(n => /^\d+$/.test(n))) {
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'latin1').replace(/^.*\) /s, '').split(' ');
      parents.set(Number(name), Number(stat[1]));
    } catch {
      // gone meanwhile
    }
  }
  const tree = [browserPid];
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, parent] of parents) {
      if (tree.includes(parent) && !tree.includes(pid)) {
        tree.push(pid);
        grew = true;
      }
    }
  }
  const renderers = tree.filter(pid => readFileSync(`/proc/${pid}/cmdline`, 'latin1').includes('--type=renderer'));
  return {all: tree.map(pid => `/proc/${pid}/stat`), mains: renderers.map(pid => `/proc/${pid}/task/${pid}/stat`)};
}

const {pageFolder, native, chromiumPath, missing} = locate();
if (missing) {
  console.log(`web figures skipped: ${missing}`);
  process.exit(0);
}
const work = mkdtempSync(join(tmpdir(), 'kova-web-measure-'));
const session = await openPage(chromiumPath, pageFolder);
try {
  const page = session.page;
  execFileSync(native, ['assets', join(work, 'assets')], {stdio: 'ignore'});
  const song = join(work, 'assets/TECHNO4.MID');

  let nativeBest = Infinity, pageBest = Infinity, songSeconds = 0;
  for (let i = 0; i < kRuns; ++i) {
    const start = process.hrtime.bigint();
    execFileSync(native, ['play', song, '-o', join(work, 'native.wav')], {stdio: 'ignore'});
    nativeBest = Math.min(nativeBest, Number(process.hrtime.bigint() - start) / 1e9);
    const shown = await renderOnPage(page, [song]);
    if (shown.error) throw new Error(shown.error);
    pageBest = Math.min(pageBest, shown.seconds);
    songSeconds = (shown.bytes.length - 44) / 2 / 44100;
  }
  console.log(`song render, TECHNO4.MID (${songSeconds.toFixed(1)} s): kova play -o ${nativeBest.toFixed(3)} s ` +
              `(${(songSeconds / nativeBest).toFixed(0)}x real time), the page ${pageBest.toFixed(3)} s ` +
              `(${(songSeconds / pageBest).toFixed(0)}x real time): the page at ${(100 * nativeBest / pageBest).toFixed(0)} % ` +
              'of the native speed');

  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map(m => [m.name, m.value]));
  await startDemo(page, 180);  // past its start: assets made, the first frames drawn
  const processes = chromiumProcesses(session.browserPid);
  const cpu = () => ({mains: processes.mains.map(cpuSeconds), all: processes.all.reduce((t, p) => t + cpuSeconds(p), 0)});
  const before = await metrics(), loadBefore = await page.evaluate(() => window.kova.demoLoad()), cpuBefore = cpu();
  await page.waitForTimeout(kDemoSeconds * 1000);
  const after = await metrics(), loadAfter = await page.evaluate(() => window.kova.demoLoad()), cpuAfter = cpu();
  const wall = after.Timestamp - before.Timestamp;
  const percent = x => (100 * x / wall).toFixed(1) + ' %';
  const frames = await page.evaluate(() => window.kova.shownFrame().number);
  console.log(`demonstration live over ${kDemoSeconds} s (frame ${frames} shown at the end), of one core: ` +
              `the page's main thread ${percent(Math.max(...cpuAfter.mains.map((t, i) => t - cpuBefore.mains[i])))} in CPU time ` +
              `(${percent(after.TaskDuration - before.TaskDuration)} busy in DevTools' count, ` +
              `${percent(loadAfter.busy - loadBefore.busy)} of it running the PC and drawing its frames); ` +
              `all of Chromium ${percent(cpuAfter.all - cpuBefore.all)}`);
  await page.keyboard.press('Escape');
} finally {
  await session.close();
  rmSync(work, {recursive: true, force: true});
}
