// The page: the demonstration live on the canvas, and the player.
//
// The demonstration runs on this thread in the kova module (kova.js): its
// entry point is called through WebAssembly's stack switching (JSPI), so
// that the program can be held back while it runs ahead of the sound and
// the browser paints, plays and takes keys in between. The player runs
// `kova play` in a worker (player-worker.js) and plays the WAV file it
// writes.
'use strict';

const $ = id => document.getElementById(id);
const kRate = 44100;          // the audio bus's host rate
const kAudioAhead = 0.1;      // seconds of sound queued ahead of the speaker
const kSliceSeconds = 0.025;  // longest run of the program between two paints

// ---- sound out: one AudioContext for the page, made at the first click ----

let audio = null;
function audioContext() {
  if (!audio) {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return null;
    try {
      audio = new Context({sampleRate: kRate});
    } catch (e) {
      audio = new Context();
    }
  }
  if (audio.state === 'suspended') audio.resume();
  return audio;
}

function int16ToFloat(samples) {
  const out = new Float32Array(samples.length);
  for (let i = 0; i < samples.length; ++i) out[i] = samples[i] / 32768;
  return out;
}

// The demonstration's sound as it comes, scheduled back to back.
class SoundStream {
  constructor(context) {
    this.context = context;
    this.next = 0;  // context time at which the next block starts
    this.pending = [];
    this.pendingLength = 0;
    this.sources = new Set();
  }
  running() { return this.context && this.context.state === 'running'; }
  // Seconds of sound scheduled and not yet played.
  queued() { return this.running() ? this.next - this.context.currentTime : 0; }
  push(samples) {
    this.pending.push(samples);
    this.pendingLength += samples.length;
    if (this.pendingLength >= 1024) this.flush();
  }
  flush() {
    if (!this.context || this.pendingLength === 0) return;
    const buffer = this.context.createBuffer(1, this.pendingLength, kRate);
    const data = buffer.getChannelData(0);
    let at = 0;
    for (const block of this.pending) {
      data.set(block, at);
      at += block.length;
    }
    this.pending = [];
    this.pendingLength = 0;
    const source = this.context.createBufferSource();
    source.buffer = buffer;
    source.connect(this.context.destination);
    // After a gap (the first block, a slow moment) start a little ahead.
    const now = this.context.currentTime;
    if (this.next < now + 0.01) this.next = now + 0.03;
    source.start(this.next);
    this.next += buffer.duration;
    this.sources.add(source);
    source.onended = () => this.sources.delete(source);
  }
  stop() {
    for (const s of this.sources) s.stop();
    this.sources.clear();
    this.pending = [];
    this.pendingLength = 0;
  }
}

// ---- the screen: the VGA's frames at an integer scale ----

const screen = {
  canvas: $('screen'),
  // The VGA's frame at its own size, scaled up by CSS (image-rendering:
  // pixelated). Opaque, so that the compositor draws it without blending;
  // desynchronized, so that a new frame reaches the screen without a
  // compositing pass of the page's own. In headless Chromium without a GPU
  // the two take a third off the whole browser's work while the
  // demonstration plays (its 60 new frames a second).
  context: $('screen').getContext('2d', {alpha: false, desynchronized: true}),
  image: null,
  pixels: null,               // the image's RGBA pixels, one 32-bit word each
  colours: new Uint32Array(256),
  number: -1,  // the displayed frame's number (retraces since power-on)
  // A frame's DAC indexes through its palette (RGB triples); without
  // indexes, a blank (black) frame.
  draw(number, width, height, indexed, palette) {
    if (!this.image || this.image.width !== width || this.image.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
      this.image = this.context.createImageData(width, height);
      this.pixels = new Uint32Array(this.image.data.buffer);
      this.fit();
    }
    // A pixel word holds red, green, blue and alpha in memory order (typed
    // arrays are little-endian wherever WebAssembly runs).
    if (!indexed) {
      this.pixels.fill(0xff000000);
    } else {
      const colours = this.colours;
      for (let i = 0; i < 256; ++i)
        colours[i] = 0xff000000 | palette[3 * i + 2] << 16 | palette[3 * i + 1] << 8 | palette[3 * i];
      const pixels = this.pixels;
      for (let i = 0; i < pixels.length; ++i) pixels[i] = colours[indexed[i]];
    }
    this.context.putImageData(this.image, 0, 0);
    this.number = number;
  },
  // The largest whole scale that fits the page's width (at most 3).
  fit() {
    const room = Math.max(320, document.querySelector('main').clientWidth);
    const scale = Math.max(1, Math.min(3, Math.floor(room / this.canvas.width)));
    this.canvas.style.width = this.canvas.width * scale + 'px';
    this.canvas.style.height = this.canvas.height * scale + 'px';
  },
};
screen.fit();
window.addEventListener('resize', () => screen.fit());

// ---- the demonstration ----

const demo = {
  module: null,   // the kova module on this thread
  run: null,      // its entry point, wrapped for stack switching
  sound: null,
  keys: [],
  running: false,
  hostStart: 0,
  lastPaint: 0,
  busySeconds: 0,  // host time spent running the PC (for the figures)
  sliceStart: 0,
};

function demoError(text) { $('demo-error').textContent = text; }

const stackSwitching = typeof WebAssembly.Suspending === 'function' && typeof WebAssembly.promising === 'function';

// What the module calls (web/kova_web.cpp).
const pageCalls = {
  frame(number, width, height, indexed, palette) {
    const heap = demo.module.HEAPU8;
    screen.draw(number, width, height, indexed ? heap.subarray(indexed, indexed + width * height) : null,
                indexed ? heap.subarray(palette, palette + 256 * 3) : null);
  },
  sound(samples, count) {
    if (demo.sound) demo.sound.push(int16ToFloat(demo.module.HEAP16.subarray(samples >> 1, (samples >> 1) + count)));
  },
  console(text, length) {
    $('demo-console').textContent += new TextDecoder().decode(demo.module.HEAPU8.slice(text, text + length));
  },
  // Called every 5 ms of virtual time: lets the program go on at once, or
  // holds it (a promise) while it is ahead of the sound (without sound: of
  // the clock), and at least every kSliceSeconds so that the page paints.
  pace(virtualSeconds) {
    const now = performance.now() / 1000;
    let ahead;
    if (demo.sound.running()) {
      demo.sound.flush();
      ahead = demo.sound.queued() - kAudioAhead;
    } else {
      ahead = virtualSeconds - (now - demo.hostStart);
    }
    if (ahead <= 0.002 && now - demo.lastPaint < kSliceSeconds) return undefined;
    demo.busySeconds += now - demo.sliceStart;
    return new Promise(resolve => setTimeout(() => {
      demo.lastPaint = demo.sliceStart = performance.now() / 1000;
      resolve();
    }, Math.max(0, ahead * 1000)));
  },
  nextKey() { return demo.keys.length ? demo.keys.shift() : 0; },
};

// Loads the module for the demonstration, its pacing import made able to
// suspend the call.
function loadDemoModule() {
  return createKova({
    kovaPage: pageCalls,
    print: line => console.log(line),
    printErr: line => console.warn(line),
    instantiateWasm(imports, receive) {
      imports.env.kova_web_pace = new WebAssembly.Suspending(imports.env.kova_web_pace);
      // From the bytes, so that a server's content type does not matter.
      fetch('kova.wasm').then(r => r.arrayBuffer()).then(bytes => WebAssembly.instantiate(bytes, imports)).then(
        result => {
          demo.run = WebAssembly.promising(result.instance.exports.kova_web_demo_run);
          receive(result.instance, result.module);
        },
        e => demoError('The virtual PC could not be loaded: ' + e.message));
      return {};
    },
  });
}

// The PC key at the place of a browser key (KeyboardEvent.code): the set-1
// make code of the US PC keyboard's key there, with 0x100 for the keys sent
// after the E0 prefix (the enhanced keyboard's grey keys). Each key is sent
// as it goes down (again while it repeats) and as it comes up, so the BIOS
// sees Shift, Ctrl and Alt held and released and translates every key as on
// the real machine, as the desktop window does.
const kE0 = 0x100;
const kPcKeys = (() => {
  const keys = {Escape: 0x01, Minus: 0x0C, Equal: 0x0D, Backspace: 0x0E, Tab: 0x0F, BracketLeft: 0x1A,
    BracketRight: 0x1B, Enter: 0x1C, ControlLeft: 0x1D, Semicolon: 0x27, Quote: 0x28, Backquote: 0x29,
    ShiftLeft: 0x2A, Backslash: 0x2B, Comma: 0x33, Period: 0x34, Slash: 0x35, ShiftRight: 0x36,
    NumpadMultiply: 0x37, AltLeft: 0x38, Space: 0x39, CapsLock: 0x3A, NumLock: 0x45, ScrollLock: 0x46,
    Numpad7: 0x47, Numpad8: 0x48, Numpad9: 0x49, NumpadSubtract: 0x4A, Numpad4: 0x4B, Numpad5: 0x4C,
    Numpad6: 0x4D, NumpadAdd: 0x4E, Numpad1: 0x4F, Numpad2: 0x50, Numpad3: 0x51, Numpad0: 0x52,
    NumpadDecimal: 0x53, IntlBackslash: 0x56, F11: 0x57, F12: 0x58,
    NumpadEnter: kE0 | 0x1C, ControlRight: kE0 | 0x1D, NumpadDivide: kE0 | 0x35, AltRight: kE0 | 0x38,
    Home: kE0 | 0x47, ArrowUp: kE0 | 0x48, PageUp: kE0 | 0x49, ArrowLeft: kE0 | 0x4B, ArrowRight: kE0 | 0x4D,
    End: kE0 | 0x4F, ArrowDown: kE0 | 0x50, PageDown: kE0 | 0x51, Insert: kE0 | 0x52, Delete: kE0 | 0x53};
  // The letter rows, the digit row and F1 to F10 in the keyboard's order.
  [...'QWERTYUIOP'].forEach((c, i) => { keys['Key' + c] = 0x10 + i; });
  [...'ASDFGHJKL'].forEach((c, i) => { keys['Key' + c] = 0x1E + i; });
  [...'ZXCVBNM'].forEach((c, i) => { keys['Key' + c] = 0x2C + i; });
  [...'1234567890'].forEach((c, i) => { keys['Digit' + c] = 0x02 + i; });
  for (let i = 1; i <= 10; ++i) keys['F' + i] = 0x3A + i;
  return keys;
})();

// A key down or up, as the codes the keyboard sends (web/kova_web.cpp takes
// them one word at a time: the code, with kE0 for the prefix).
function pushPcKey(key, down) { demo.keys.push(down ? key : key | 0x80); }

function pcKeyOf(event) {
  if (!demo.running || event.metaKey) return 0;
  if (event.target.closest && event.target.closest('input, select, #player')) return 0;
  return kPcKeys[event.code] || 0;
}

window.addEventListener('keydown', event => {
  const key = pcKeyOf(event);
  if (!key) return;
  pushPcKey(key, true);
  event.preventDefault();
});
window.addEventListener('keyup', event => {
  const key = pcKeyOf(event);
  if (!key) return;
  pushPcKey(key, false);
  event.preventDefault();
});

async function startDemo() {
  if (demo.running) return;
  demoError('');
  if (!stackSwitching) {
    demoError('This browser cannot run the live demonstration: it needs WebAssembly stack switching ' +
              '(JSPI), which current Chrome and Edge have. The player below works all the same.');
    return;
  }
  if (!demo.module) {
    try {
      demo.module = await demo.loading;
    } catch (e) {
      demoError('The virtual PC could not be loaded: ' + (e && e.message || e));
      return;
    }
  }
  $('demo-start').hidden = true;
  $('demo-stop').disabled = false;
  $('demo-console').textContent = '';
  screen.canvas.focus();
  demo.sound = new SoundStream(audioContext());
  demo.keys = [];
  demo.running = true;
  demo.hostStart = demo.lastPaint = demo.sliceStart = performance.now() / 1000;
  demo.busySeconds = 0;
  let status;
  try {
    status = await demo.run();
  } catch (e) {
    demoError('The virtual PC stopped: ' + (e && e.message || e));
  }
  demo.sound.flush();
  demo.running = false;
  $('demo-stop').disabled = true;
  $('demo-start').textContent = 'Start it again';
  $('demo-start').hidden = false;
  if (status === -1) demoError($('demo-console').textContent.trim().split('\n').pop());
}

demo.loading = stackSwitching ? loadDemoModule() : null;
$('demo-start').addEventListener('click', startDemo);
$('demo-stop').addEventListener('click', () => {
  pushPcKey(kPcKeys.Escape, true);
  pushPcKey(kPcKeys.Escape, false);
  screen.canvas.focus();
});

// ---- the player ----

const kMaxFileBytes = 256 * 1024 * 1024;  // what the page reads into memory at most

const player = {
  worker: null,
  ready: null,       // resolves when the worker has its module
  file: null,        // {name, bytes, kind}
  bank: null,        // {name, bytes, kind: 'bank' or 'instrument'}
  rendering: false,
  wav: null,         // the last render's bytes
  wavName: '',
  playing: null,     // {source, start, duration}
  done: null,        // the current render's callback
};

function extension(name) {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

// What a file is, told by its first bytes as kova play tells it: 'midi',
// 'cmf', 'sound' (VOC or WAV), 'bank' (IBK) or 'instrument' (SBI); by its
// name's extension only when the bytes are none of those (kova play then
// says what is wrong with it).
function fileKind(name, bytes) {
  const head = String.fromCharCode(...new Uint8Array(bytes, 0, Math.min(bytes.byteLength, 20)));
  const riff = head.startsWith('RIFF') ? head.slice(8, 12) : '';
  if (head.startsWith('MThd') || riff === 'RMID') return 'midi';
  if (head.startsWith('CTMF')) return 'cmf';
  if (riff === 'WAVE' || head.startsWith('Creative Voice File')) return 'sound';
  if (head.startsWith('IBK\x1a')) return 'bank';
  if (head.startsWith('SBI\x1a')) return 'instrument';
  const byName = {mid: 'midi', midi: 'midi', smf: 'midi', kar: 'midi', rmi: 'midi', cmf: 'cmf', ibk: 'bank', sbi: 'instrument'};
  return byName[extension(name)] || 'sound';
}
function isSong(file) { return file.kind === 'midi' || file.kind === 'cmf'; }
function playerError(text) { $('player-error').textContent = text; }
function playerStatus(text) { $('player-status').textContent = text; }

function startWorker() {
  player.worker = new Worker('player-worker.js');
  player.ready = new Promise((resolve, reject) => {
    player.worker.onmessage = ({data}) => {
      if (data.type === 'ready') resolve();
      else if (data.type === 'progress') showRenderProgress(data.seconds, data.total);
      else if (data.type === 'done' && player.done) player.done(data);
      else if (data.type === 'broken') {
        const message = 'The player stopped: ' + data.message;
        reject(new Error(message));
        if (player.done) player.done({status: -1, lines: [message]});
        startWorker();
      }
    };
    player.worker.onerror = e => {
      e.preventDefault();
      reject(new Error(e.message || 'the player could not start'));
    };
  });
  player.ready.catch(e => playerError(e.message));
}

// The output choices that go with the file (those of `kova play`).
function showChoices() {
  const song = player.file && isSong(player.file);
  const output = $('output');
  const was = output.value;
  output.replaceChildren();
  const options = song ? [['fm', 'FM (OPL2)'], ['mpu', 'MPU-401'], ['speaker', 'PC speaker']]
                       : [['dsp', 'Sound Blaster'], ['speaker', 'PC speaker']];
  for (const [value, label] of options) output.add(new Option(label, value));
  if (options.some(([value]) => value === was)) output.value = was;
  for (const e of document.querySelectorAll('.song-only')) e.hidden = !song;
  $('slot-choice').hidden = !song || !player.bank || player.bank.kind !== 'instrument';
  $('bank-clear').hidden = !song || !player.bank;
  for (const e of document.querySelectorAll('.speaker-only')) e.hidden = !song || output.value !== 'speaker';
  // Rhythm mode is the OPL2's, for a MIDI file (a CMF file sets it itself);
  // strict hands the song over without it.
  const rhythm = song && player.file.kind === 'midi' && output.value === 'fm' && !$('strict').checked;
  for (const e of document.querySelectorAll('.midi-fm-only')) e.hidden = !rhythm;
  $('play').disabled = !player.file || player.rendering;
}
$('output').addEventListener('change', showChoices);
$('strict').addEventListener('change', showChoices);

async function readFile(file) {
  if (file.size > kMaxFileBytes) throw new Error(`${file.name} is ${file.size} bytes; the page takes files of up to 256 MiB`);
  const bytes = await file.arrayBuffer();
  return {name: file.name, bytes, kind: fileKind(file.name, bytes)};
}

// Takes chosen or dropped files: a bank or an instrument goes with the
// song, anything else is the file to play. From the bank chooser
// (`asBank`), the file is the bank whatever it holds (kova play says when
// it is none).
async function takeFiles(files, asBank = false) {
  playerError('');
  $('play').disabled = true;  // until the files are read
  try {
    for (const file of files) {
      const read = await readFile(file);
      if (asBank || read.kind === 'bank' || read.kind === 'instrument') {
        if (read.kind !== 'instrument') read.kind = 'bank';
        player.bank = read;
      } else {
        player.file = read;
        $('file-name').textContent = file.name + ' (' + file.size + ' bytes)';
      }
    }
  } catch (e) {
    playerError(e.message);
  }
  showChoices();
}

$('file').addEventListener('change', e => takeFiles([...e.target.files]));
$('bank').addEventListener('change', e => takeFiles([...e.target.files], true));
$('bank-clear').addEventListener('click', () => {
  player.bank = null;
  $('bank').value = '';
  showChoices();
});
const drop = $('drop');
drop.addEventListener('dragover', e => {
  e.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', e => {
  e.preventDefault();
  drop.classList.remove('over');
  takeFiles([...e.dataTransfer.files]);
});

// The words of the `kova play` command for the chosen file and choices.
function playArguments() {
  const name = player.file.name;
  const args = ['play', name.startsWith('-') ? './' + name : name];  // a name, never an option
  const output = $('output').value;
  if (output !== 'dsp' && output !== 'fm') args.push('--output', output);
  if ($('from-power-on').checked) args.push('--from-power-on');
  if ($('strict').checked) args.push('--strict');
  if (isSong(player.file)) {
    if (Number($('loops').value) !== 1) args.push('--loops', $('loops').value);
    if (output === 'speaker') args.push('--speaker-channel', $('channel').value);
    if (player.bank) {
      if (player.bank.kind === 'instrument') args.push('--instrument', $('slot').value + '=' + player.bank.name);
      else args.push('--bank', player.bank.name);
    }
    if (!$('rhythm').closest('label').hidden && $('rhythm').value !== 'auto') args.push('--rhythm', $('rhythm').value);
  }
  return args;
}

// `seconds` of `total` rendered (total 0: a song, whose length is known at its end).
function showRenderProgress(seconds, total = 0) {
  if (total > 0) {
    $('progress').value = Math.min(1, seconds / total);
    $('progress-text').textContent = `${seconds.toFixed(1)} s of ${total.toFixed(1)} s rendered`;
  } else {
    $('progress').removeAttribute('value');
    $('progress-text').textContent = seconds.toFixed(1) + ' s rendered';
  }
}

// Renders the chosen file; resolves with the WAV file's bytes, or null
// after showing why there are none.
async function render() {
  await player.ready;
  const files = [{name: player.file.name, bytes: player.file.bytes.slice(0)}];
  if (player.bank && isSong(player.file) && player.bank.name !== player.file.name)
    files.push({name: player.bank.name, bytes: player.bank.bytes.slice(0)});
  const args = playArguments();
  const started = performance.now();
  const result = await new Promise(resolve => {
    player.done = resolve;
    player.worker.postMessage({files, args, wavName: wavNameOf(player.file.name)}, files.map(f => f.bytes));
  });
  player.done = null;
  player.lastRenderSeconds = (performance.now() - started) / 1000;
  if (result.status !== 0 || !result.wav) {
    playerError(result.lines.join('\n') || 'kova play failed (exit status ' + result.status + ')');
    return null;
  }
  return {
    wav: new Uint8Array(result.wav),
    capture: result.capture && new Uint8Array(result.capture),
    notes: result.lines,  // what kova play said: its summary, conversions, rhythm mode ...
  };
}

// The name the render is downloaded by: the file's, as a WAV file.
function wavNameOf(name) { return name.replace(/\.[^.]*$/, '') + '.wav'; }

// Points a download link at `bytes` (none: the link is off).
function setDownload(link, bytes, name, type) {
  if (link.href) URL.revokeObjectURL(link.href);
  if (!bytes) {
    link.removeAttribute('href');
    link.setAttribute('aria-disabled', 'true');
    return;
  }
  link.href = URL.createObjectURL(new Blob([bytes], {type}));
  link.download = name;
  link.setAttribute('aria-disabled', 'false');
}

// The samples of a 16-bit mono WAV file (as kova writes them).
function wavSamples(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let at = 12;
  while (at + 8 <= bytes.length) {
    const id = String.fromCharCode(...bytes.subarray(at, at + 4));
    const size = view.getUint32(at + 4, true);
    if (id === 'data') {
      const n = Math.min(size, bytes.length - at - 8) >> 1;
      const samples = new Int16Array(n);
      for (let i = 0; i < n; ++i) samples[i] = view.getInt16(at + 8 + 2 * i, true);
      return samples;
    }
    at += 8 + size + (size & 1);
  }
  return new Int16Array(0);
}

function stopPlayback() {
  if (player.playing) {
    player.playing.source.onended = null;
    player.playing.source.stop();
    player.playing = null;
  }
  $('progress').value = 0;
  $('progress-text').textContent = '';
  $('stop').disabled = !player.rendering;
}

function showPlayback() {
  const p = player.playing;
  if (!p) return;
  const position = Math.min(p.duration, p.source.context.currentTime - p.start);
  $('progress').value = p.duration ? position / p.duration : 1;
  $('progress-text').textContent = `${Math.max(0, position).toFixed(1)} s of ${p.duration.toFixed(1)} s`;
  requestAnimationFrame(showPlayback);
}

function play(bytes) {
  const context = audioContext();
  if (!context) {
    playerStatus('This browser has no Web Audio; download the WAV file to hear it.');
    return;
  }
  const samples = wavSamples(bytes);
  if (samples.length === 0) return;
  const buffer = context.createBuffer(1, samples.length, kRate);
  buffer.getChannelData(0).set(int16ToFloat(samples));
  const source = context.createBufferSource();
  source.buffer = buffer;
  source.connect(context.destination);
  const start = context.currentTime + 0.05;
  source.start(start);
  player.playing = {source, start, duration: buffer.duration};
  source.onended = stopPlayback;
  $('stop').disabled = false;
  requestAnimationFrame(showPlayback);
}

$('play').addEventListener('click', async () => {
  if (!player.file || player.rendering) return;
  audioContext();  // made within the click, as browsers require
  stopPlayback();
  playerError('');
  playerStatus('');
  setDownload($('download'), null);
  setDownload($('download-capture'), null);
  $('download-capture').hidden = true;
  player.rendering = true;
  $('stop').disabled = false;
  showChoices();
  showRenderProgress(0);
  let made = null;
  try {
    made = await render();
  } catch (e) {
    playerError(e.message);
  }
  const wav = made && made.wav;
  player.rendering = false;
  showChoices();
  $('progress').value = 0;
  $('progress-text').textContent = '';
  $('stop').disabled = true;
  player.wav = wav;
  if (!wav) return;
  player.wavName = wavNameOf(player.file.name);
  setDownload($('download'), wav, player.wavName, 'audio/wav');
  if (made.capture) {
    setDownload($('download-capture'), made.capture, player.wavName.replace(/\.wav$/, '-mpu.mid'), 'audio/midi');
    $('download-capture').hidden = false;
  }
  const seconds = wavSamples(wav).length / kRate;
  playerStatus(`${player.file.name}: ${seconds.toFixed(2)} s rendered in ${player.lastRenderSeconds.toFixed(2)} s.` +
               made.notes.map(note => '\n' + note).join(''));
  play(wav);
});

$('stop').addEventListener('click', () => {
  if (player.rendering) {
    // A render cannot be cut short inside the module: the worker goes.
    player.worker.terminate();
    if (player.done) player.done({status: -1, lines: ['Stopped.']});
    startWorker();
  }
  stopPlayback();
});

startWorker();
showChoices();

// For tests and the curious: what the page shows and made.
window.kova = {
  // The frame on the canvas: its number and its pixels (RGBA).
  shownFrame() {
    const {width, height} = screen.canvas;
    const pixels = screen.context.getImageData(0, 0, width, height).data;
    return {number: screen.number, width, height, pixels};
  },
  // Host seconds the demonstration ran and of them spent running the PC.
  demoLoad() {
    return {seconds: performance.now() / 1000 - demo.hostStart, busy: demo.busySeconds};
  },
  lastRender() { return player.wav; },
  lastRenderSeconds() { return player.lastRenderSeconds; },
};
