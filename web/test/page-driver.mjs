// What a person does on the page, as steps for the tests and the
// measurements: open it, start the demonstration, render a file.
import {existsSync} from 'node:fs';
import {basename, dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

import {findChromium, launchChromium, serveFolder} from './browser.mjs';

// What the tests need and where it is:
//   KOVA_WEB_PAGE  the built page (default: build-web/page of this tree)
//   KOVA_NATIVE    the native kova program (default: build/kova)
// `missing` says what is not there, or is null.
export function locate() {
  const tree = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
  const pageFolder = process.env.KOVA_WEB_PAGE || join(tree, 'build-web/page');
  const native = process.env.KOVA_NATIVE || join(tree, 'build/kova');
  const chromiumPath = findChromium();
  const missing = !chromiumPath ? 'no Chromium installed (/usr/bin/chromium)'
    : !existsSync(join(pageFolder, 'kova.wasm')) ? `no web build in ${pageFolder}`
    : !existsSync(native) ? `no native kova at ${native}` : null;
  return {pageFolder, native, chromiumPath, missing};
}

// Serves `folder`, starts Chromium and opens the page (after running the
// function `init` in it, when given); `problems` collects console errors
// and uncaught exceptions for the whole session.
export async function openPage(chromiumPath, folder, init = null) {
  const server = await serveFolder(folder);
  let chromium;
  try {
    chromium = await launchChromium(chromiumPath);
  } catch (e) {
    server.close();
    throw e;
  }
  const page = await chromium.context.newPage();
  const problems = [];
  page.on('console', m => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
  page.on('pageerror', e => problems.push('page: ' + e.message));
  if (init) await page.addInitScript(init);
  await page.goto(server.url);
  await page.waitForFunction(() => window.kova !== undefined);
  return {
    page,
    problems,
    browserPid: chromium.pid,
    async close() {
      server.close();
      await chromium.close();
    },
  };
}

// Clicks the start button and waits until frame `frames` is on the canvas.
export async function startDemo(page, frames) {
  await page.click('#demo-start');
  await page.waitForFunction(n => window.kova.shownFrame().number >= n, frames, {timeout: 30000});
}

// Renders files[0] (with the bank or instrument files[1]) on the page with
// the given choices ({output, loops, channel, slot, rhythm, fromPowerOn,
// strict}); returns the WAV file's
// bytes as the download link holds them (and the MPU-401's MIDI file) and
// the texts the progress line showed meanwhile, or the error the page shows.
export async function renderOnPage(page, files, choices = {}) {
  await page.setInputFiles('#file', files[0]);
  await page.waitForFunction(name => document.getElementById('file-name').textContent.startsWith(name + ' '),
                             basename(files[0]));
  if (files[1]) {
    await page.setInputFiles('#bank', files[1]);
    await page.waitForSelector('#bank-clear', {state: 'visible'});
  }
  // The page keeps its choices from file to file; each render sets them all.
  const song = /\.(mid|cmf)$/i.test(files[0]);
  await page.selectOption('#output', choices.output ?? (song ? 'fm' : 'dsp'));
  if (song) await page.fill('#loops', String(choices.loops ?? 1));
  await page.setChecked('#from-power-on', Boolean(choices.fromPowerOn));
  await page.setChecked('#strict', Boolean(choices.strict));
  await page.evaluate(() => { document.getElementById('rhythm').value = 'auto'; });
  if (choices.rhythm) await page.selectOption('#rhythm', choices.rhythm);
  if (choices.channel) await page.fill('#channel', String(choices.channel));
  if (choices.slot !== undefined) await page.fill('#slot', String(choices.slot));
  await page.evaluate(() => {
    window.progressShown = [];
    const text = document.getElementById('progress-text');
    new MutationObserver(() => window.progressShown.push(text.textContent))
      .observe(text, {childList: true, characterData: true, subtree: true});
  });
  await page.click('#play');
  await page.waitForFunction(() => !document.getElementById('play').disabled
    && (document.getElementById('player-status').textContent || document.getElementById('player-error').textContent),
                             null, {timeout: 60000});
  const error = await page.textContent('#player-error');
  if (error) return {error};
  // What the download links hold (base64: JSON would make the bytes large).
  const download = id => page.evaluate(async id => {
    const link = document.getElementById(id);
    if (link.hidden) return null;
    const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return {name: link.download, bytes: btoa(text)};
  }, id);
  const wav = await download('download'), capture = await download('download-capture');
  await page.click('#stop');
  if (files[1]) await page.click('#bank-clear');
  return {
    name: wav.name,
    bytes: Buffer.from(wav.bytes, 'base64'),
    capture: capture && Buffer.from(capture.bytes, 'base64'),
    seconds: await page.evaluate(() => window.kova.lastRenderSeconds()),
    progress: await page.evaluate(() => window.progressShown),
  };
}
