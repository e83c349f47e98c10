// The web page in headless Chromium, as a person meets it: the
// demonstration after a click, a key that ends it, and the player's
// renders, held against the native kova of the same tree (see locate()).
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {basename, join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {locate, openPage, renderOnPage, startDemo} from './page-driver.mjs';
import {readPng} from './png.mjs';

const {pageFolder, native, chromiumPath, missing} = locate();
if (missing) console.log(`# skipping the web page tests: ${missing}`);

// A short CMF song: two FM instruments, a melody over a bass line.
function cmfSong() {
  const header = Buffer.alloc(40);
  header.write('CTMF', 0, 'latin1');
  header.writeUInt16LE(0x0101, 4);        // version
  header.writeUInt16LE(40, 6);            // instruments at
  header.writeUInt16LE(40 + 2 * 16, 8);   // music at
  header.writeUInt16LE(48, 10);           // ticks per quarter note
  header.writeUInt16LE(96, 12);           // ticks per second
  header[20] = header[21] = 1;            // channels in use
  header.writeUInt16LE(2, 36);            // instruments
  header.writeUInt16LE(120, 38);          // tempo
  const instruments = Buffer.from([
    0x01, 0x01, 0x4f, 0x00, 0xf1, 0xf2, 0x53, 0x74, 0x00, 0x00, 0x06, 0, 0, 0, 0, 0,
    0x21, 0x21, 0x1b, 0x00, 0x82, 0xa2, 0x72, 0x64, 0x01, 0x00, 0x0e, 0, 0, 0, 0, 0,
  ]);
  const events = [0x00, 0xc0, 0x00, 0x00, 0xc1, 0x01];
  const melody = [60, 64, 67, 72, 67, 64, 60, 55];
  for (const [i, note] of melody.entries()) {
    events.push(0x00, 0x90, note, 0x70);
    if (i % 2 === 0) events.push(0x00, 0x91, note - 24, 0x60);
    events.push(0x30, 0x80, note, 0x00);
    if (i % 2 === 0) events.push(0x00, 0x81, note - 24, 0x00);
  }
  events.push(0x10, 0xff, 0x2f, 0x00);
  return Buffer.concat([header, instruments, Buffer.from(events)]);
}

// The demonstration's bank with every instrument moved 40 programs on, so
// that a song sounds different with it than with the driver's own set.
function otherBank(bank) {
  const instruments = bank.subarray(4, 4 + 128 * 16);
  const moved = Buffer.concat([instruments.subarray(40 * 16), instruments.subarray(0, 40 * 16)]);
  return Buffer.concat([bank.subarray(0, 4), moved, bank.subarray(4 + 128 * 16)]);
}

// One FM instrument in an SBI file: a bright organ.
function sbiInstrument() {
  const file = Buffer.alloc(52);
  file.write('SBI\x1a', 0, 'latin1');
  file.write('Organ', 4, 'latin1');
  Buffer.from([0x32, 0x31, 0x44, 0x00, 0xf5, 0xf5, 0x27, 0x27, 0x00, 0x00, 0x08]).copy(file, 36);
  return file;
}

describe('the web page', {skip: missing || false}, () => {
  let session, page, work;

  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'kova-web-test-'));
    execFileSync(native, ['assets', join(work, 'assets')], {stdio: 'ignore'});
    session = await openPage(chromiumPath, pageFolder);
    page = session.page;
  });

  after(async () => {
    if (work) rmSync(work, {recursive: true, force: true});
    await session?.close();
  });

  test('loads with no error in the console', async () => {
    await page.waitForTimeout(500);  // the modules compile and start
    assert.deepEqual(session.problems, []);
  });

  test('the demonstration runs after a click, shows the native frames and ends at a key', async () => {
    await startDemo(page, 150);
    const shown = await page.evaluate(() => {
      const f = window.kova.shownFrame();
      return {number: f.number, width: f.width, height: f.height, pixels: Array.from(f.pixels)};
    });
    // The same frame from the native headless render of the same virtual time.
    const frames = join(work, 'frames');
    execFileSync(native, ['demo', '--render', frames, '--frames', String(shown.number),
                          '--seconds', String(shown.number / 60 + 1)], {stdio: 'ignore'});
    const name = `frame-${String(shown.number).padStart(5, '0')}.png`;
    const expected = readPng(readFileSync(join(frames, name)));
    assert.equal(shown.width, expected.width);
    assert.equal(shown.height, expected.height);
    assert.ok(Buffer.from(shown.pixels).equals(expected.rgba), `frame ${shown.number} differs from ${name}`);

    // Keys reach the keyboard by their place: Shift alone puts nothing in the
    // BIOS's buffer, so the program goes on; an arrow key (a grey key, sent
    // after the E0 prefix) ends it.
    await page.focus('#screen');
    await page.keyboard.press('Shift');
    await page.waitForTimeout(300);
    assert.equal(await page.isVisible('#demo-start'), false, 'Shift alone ended the demonstration');
    await page.keyboard.press('ArrowLeft');
    await page.waitForSelector('#demo-start', {state: 'visible', timeout: 15000});  // the program has ended
    const text = await page.textContent('#demo-console');
    assert.match(text, /Sound Blaster compatible detected at IRQ 7\./);
    assert.match(text, /please contact Drovik Software\nat \(555\) 010-4242\nCall our BBS at \(555\) 010-4243/);
    assert.equal(await page.textContent('#demo-error'), '');
  });

  function nativeRender(file, args = []) {
    const out = join(work, 'native.wav');
    execFileSync(native, ['play', file, ...args, '-o', out], {stdio: 'ignore'});
    return readFileSync(out);
  }

  test('renders songs and sounds to the same WAV files as kova play -o', async () => {
    const assets = join(work, 'assets');
    const song = join(assets, 'TECHNO4.MID');
    const cmf = join(work, 'TUNE.CMF');
    writeFileSync(cmf, cmfSong());
    const bank = join(work, 'ALT.IBK');
    writeFileSync(bank, otherBank(readFileSync(join(assets, 'MT32.IBK'))));
    const organ = join(work, 'ORGAN.SBI');
    writeFileSync(organ, sbiInstrument());
    const cases = [
      {files: [song], args: []},
      {files: [cmf], args: []},
      {files: [song, bank], choices: {loops: 2}, args: ['--loops', '2', '--bank', bank]},
      {files: [song, organ], choices: {slot: 38}, args: ['--instrument', '38=' + organ]},
      {files: [cmf], choices: {output: 'mpu'}, args: ['--output', 'mpu']},
      {files: [cmf], choices: {output: 'speaker', channel: 2}, args: ['--output', 'speaker', '--speaker-channel', '2']},
      {files: [join(assets, 'CHIMES.WAV')], choices: {output: 'speaker'}, args: ['--output', 'speaker']},
      // The listener's choices reach the render: rhythm mode off for the
      // song's drums, the driver's start and the card's detection kept.
      {files: [song], choices: {rhythm: 'off'}, args: ['--rhythm', 'off'], differs: true},
      {files: [join(assets, 'DING.WAV')], choices: {fromPowerOn: true}, args: ['--from-power-on'], differs: true},
    ];
    let songProgress = 0, soundTotal = false;
    for (const c of cases) {
      const shown = await renderOnPage(page, c.files, c.choices);
      // The progress line follows the render: seconds rendered of a song,
      // of the sound's known length for a sound file.
      for (const text of shown.progress ?? []) {
        const seen = /^(\d+\.\d) s (of (\d+\.\d) s )?rendered$/.exec(text);
        if (seen && !seen[2]) songProgress = Math.max(songProgress, Number(seen[1]));
        if (seen && seen[2] && c.files[0].endsWith('CHIMES.WAV')) soundTotal ||= seen[3] === '1.7';
      }
      assert.equal(shown.error, undefined, `${c.files[0]}: ${shown.error}`);
      const expected = nativeRender(c.files[0], c.args);
      assert.ok(shown.bytes.length > 44 * 10, `${c.files[0]}: an empty render`);
      assert.ok(shown.bytes.equals(expected), `${c.files[0]} ${c.args.join(' ')}: the page's WAV differs from kova play's`);
      if (c.differs) assert.ok(!expected.equals(nativeRender(c.files[0])), `${c.args.join(' ')} changes nothing`);
      const capture = join(work, 'native-mpu.mid');
      if (c.choices?.output === 'mpu') assert.ok(shown.capture?.equals(readFileSync(capture)), 'the MPU-401 capture differs');
      else assert.equal(shown.capture, null);
    }
    assert.ok(songProgress > 0, 'no progress shown while a song rendered');
    assert.ok(soundTotal, "no progress shown against the sound's length");
  });

  // What the command line says when it refuses `file` (run in its folder,
  // so that it names the file as the page does).
  function nativeRefusal(file) {
    const run = spawnSync(native, ['play', basename(file), '-o', 'refused.wav'], {cwd: work, encoding: 'utf8'});
    assert.equal(run.status, 1, run.stderr);
    return run.stderr.trim();
  }

  test("shows a refused file in the command line's words and keeps working", async () => {
    const bad = join(work, 'BROKEN.MID');
    writeFileSync(bad, Buffer.from('MThd\0\0\0\x06\0\x07\0\x01\0\x60MTrk\0\0\0\x04\0\xff'));
    const big = join(work, 'HUGE.MID');
    writeFileSync(big, Buffer.concat([readFileSync(join(work, 'assets/TECHNO4.MID')), Buffer.alloc(70000)]));
    for (const [file, words] of [[bad, /format 7/], [big, /up to 65520 bytes/]]) {
      const refused = await renderOnPage(page, [file]);
      assert.match(refused.error ?? '', words);
      assert.equal(refused.error, nativeRefusal(file));
    }
    const again = await renderOnPage(page, [join(work, 'assets/DING.WAV')]);
    assert.equal(again.error, undefined);
    assert.ok(again.bytes.equals(nativeRender(join(work, 'assets/DING.WAV'))));
    assert.deepEqual(session.problems, []);
  });
});

describe('the web page in a browser without stack switching', {skip: missing || false}, () => {
  test('says why the demonstration cannot run and keeps the player', async () => {
    const session = await openPage(chromiumPath, pageFolder, () => { delete WebAssembly.Suspending; });
    const work = mkdtempSync(join(tmpdir(), 'kova-web-test-'));
    try {
      await session.page.click('#demo-start');
      assert.match(await session.page.textContent('#demo-error'), /needs WebAssembly stack switching/);
      execFileSync(native, ['assets', work], {stdio: 'ignore'});
      const shown = await renderOnPage(session.page, [join(work, 'DING.WAV')]);
      assert.equal(shown.error, undefined);
      assert.ok(shown.bytes.length > 1000);
      assert.deepEqual(session.problems, []);
    } finally {
      rmSync(work, {recursive: true, force: true});
      await session.close();
    }
  });
});
