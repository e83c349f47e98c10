// The web page's speed figures, measured in headless Chromium beside the
// native kova of the same tree (node measure.mjs; prints, never fails):
// - a song rendered to WAV on the page against `kova play SONG -o` natively,
//   each the best of five runs (the page's from handing the file to its
//   worker to having the WAV file back; the native one from process start);
// - the share of a core the page's main thread is busy while the
//   demonstration plays live (DevTools' task time over wall time), and the
//   part of it spent in the program's slices (the page's own count).
import {execFileSync} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

import {locate, openPage, renderOnPage, startDemo} from './page-driver.mjs';

const kRuns = 5;
const kDemoSeconds = 20;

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
  const before = await metrics(), loadBefore = await page.evaluate(() => window.kova.demoLoad());
  await page.waitForTimeout(kDemoSeconds * 1000);
  const after = await metrics(), loadAfter = await page.evaluate(() => window.kova.demoLoad());
  const share = (after.TaskDuration - before.TaskDuration) / (after.Timestamp - before.Timestamp);
  const frames = await page.evaluate(() => window.kova.shownFrame().number);
  const pc = (loadAfter.busy - loadBefore.busy) / (loadAfter.seconds - loadBefore.seconds);
  console.log(`demonstration live: the page's main thread busy ${(100 * share).toFixed(1)} % of a core ` +
              `over ${kDemoSeconds} s, ${(100 * pc).toFixed(1)} % of it running the PC and drawing its frames ` +
              `(frame ${frames} shown at the end)`);
  await page.keyboard.press('Escape');
} finally {
  await session.close();
  rmSync(work, {recursive: true, force: true});
}
