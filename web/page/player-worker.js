// The player's worker: the kova command line (kova.js) run as `kova play`
// on files the page hands over, so that the page stays live while it runs.
//
// Messages in:  {files: [{name, bytes}], args: [...]} - the words after
//               `kova`, naming the files by their names; the worker adds
//               `-o` with the WAV file to write.
// Messages out: {type: 'ready'}, {type: 'progress', seconds},
//               {type: 'done', status, wav, capture, errors} (wav: the WAV
//               file's bytes or null; capture: with --output mpu, the MIDI
//               file of what the MPU-401 was sent, or null),
//               {type: 'broken', message} when the module itself failed.
'use strict';
importScripts('kova.js');

const kFolder = '/files';  // the song's folder, the PC's DOS folder
const kOutput = '/out/render.wav';
const kCapture = '/out/render-mpu.mid';  // kova play's name for it beside the WAV file

let kova = null;
let errors = [];
let pending = '';  // standard error's current line

// Standard error is a terminal to the command line, so it shows its
// progress line ("playing SONG.MID  3.2 s", rewritten after a carriage
// return); every character comes here, so the progress is seen as it goes.
function stderrChar(c) {
  if (c === 13 || c === 10 || c === null) {
    const progress = /^(.*\S)\s+(\d+(?:\.\d+)?) s$/.exec(pending);
    if (progress && c === 13) postMessage({type: 'progress', seconds: Number(progress[2])});
    else if (pending.trim() !== '' && !(progress && c === 10)) errors.push(pending);
    pending = '';
  } else {
    pending += String.fromCharCode(c);
  }
}

function emptyFolder(FS, folder) {
  for (const name of FS.readdir(folder)) {
    if (name !== '.' && name !== '..') FS.unlink(folder + '/' + name);
  }
}

function run({files, args}) {
  const FS = kova.FS;
  emptyFolder(FS, kFolder);
  emptyFolder(FS, '/out');
  for (const f of files) FS.writeFile(kFolder + '/' + f.name, new Uint8Array(f.bytes));
  FS.chdir(kFolder);
  errors = [];
  pending = '';
  let status;
  try {
    status = kova.callMain([...args, '-o', kOutput]);
  } catch (e) {
    // The module stopped (a trap): it cannot be trusted again.
    postMessage({type: 'broken', message: String(e && e.message || e)});
    close();
    return;
  }
  if (pending.trim() !== '') errors.push(pending);
  const result = path => (status === 0 && FS.analyzePath(path).exists ? FS.readFile(path).buffer : null);
  const wav = result(kOutput), capture = result(kCapture);
  emptyFolder(FS, kFolder);
  emptyFolder(FS, '/out');
  postMessage({type: 'done', status, wav, capture, errors}, [wav, capture].filter(b => b));
}

createKova({
  print: () => {},  // the command line's summary; the page makes its own
  printErr: line => errors.push(line),
}).then(module => {
  kova = module;
  kova.FS.mkdir(kFolder);
  kova.FS.mkdir('/out');
  // Standard error, character by character (see stderrChar).
  const tty = kova.FS.getStream(2).tty;
  if (tty) tty.ops = {put_char: (_, c) => stderrChar(c), flush: () => {}};
  onmessage = e => run(e.data);
  postMessage({type: 'ready'});
}, e => postMessage({type: 'broken', message: String(e && e.message || e)}));
