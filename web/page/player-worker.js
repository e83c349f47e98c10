// The player's worker: the kova command line (kova.js) run as `kova play`
// on files the page hands over, so that the page stays live while it runs.
//
// Messages in:  {files: [{name, bytes}], args: [...], wavName} - the words
//               after `kova`, naming the files by their names; the worker
//               adds `--progress-lines` and `-o` with the WAV file to write,
//               called wavName in what kova play says.
// Messages out: {type: 'ready'}, {type: 'progress', seconds, total} (total
//               0 when not known beforehand),
//               {type: 'done', status, wav, capture, lines} (wav: the WAV
//               file's bytes or null; capture: with --output mpu, the MIDI
//               file of what the MPU-401 was sent, or null; lines: what
//               kova play said on standard error besides its progress),
//               {type: 'broken', message} when the module itself failed.
'use strict';
importScripts('kova.js');

const kFolder = '/files';  // the song's folder, the PC's DOS folder
const kOutput = '/out/render.wav';
const kCapture = '/out/render-mpu.mid';  // kova play's name for it beside the WAV file

let kova = null;
let lines = [];

// A line of standard error: progress (asked for with --progress-lines), or
// something kova play says.
function stderrLine(line) {
  const progress = /^progress (\d+(?:\.\d+)?) (\d+(?:\.\d+)?)$/.exec(line);
  if (progress) postMessage({type: 'progress', seconds: Number(progress[1]), total: Number(progress[2])});
  else if (line.trim() !== '') lines.push(line);
}

function emptyFolder(FS, folder) {
  for (const name of FS.readdir(folder)) {
    if (name !== '.' && name !== '..') FS.unlink(folder + '/' + name);
  }
}

// What kova play said, with the files it wrote called by the names the
// person gets them by.
function namedForThePerson(line, wavName) {
  const capture = wavName.replace(/\.wav$/i, '') + '-mpu.mid';
  return line.split(`'${kOutput}'`).join(`'${wavName}'`).split(`'${kCapture}'`).join(`'${capture}'`);
}

function run({files, args, wavName}) {
  const FS = kova.FS;
  emptyFolder(FS, kFolder);
  emptyFolder(FS, '/out');
  for (const f of files) FS.writeFile(kFolder + '/' + f.name, new Uint8Array(f.bytes));
  FS.chdir(kFolder);
  lines = [];
  let status;
  try {
    status = kova.callMain([...args, '--progress-lines', '-o', kOutput]);
  } catch (e) {
    // The module stopped (a trap): it cannot be trusted again.
    postMessage({type: 'broken', message: String(e && e.message || e)});
    close();
    return;
  }
  const result = path => (status === 0 && FS.analyzePath(path).exists ? FS.readFile(path).buffer : null);
  const wav = result(kOutput), capture = result(kCapture);
  emptyFolder(FS, kFolder);
  emptyFolder(FS, '/out');
  postMessage({type: 'done', status, wav, capture, lines: lines.map(line => namedForThePerson(line, wavName))},
              [wav, capture].filter(b => b));
}

createKova({
  print: () => {},  // standard output: what a program on the PC prints (nothing, for kova play)
  printErr: stderrLine,
}).then(module => {
  kova = module;
  kova.FS.mkdir(kFolder);
  kova.FS.mkdir('/out');
  onmessage = e => {
    try {
      run(e.data);
    } catch (error) {
      // The page's side of the render failed (the file system, a message):
      // said on the page, and the worker goes on.
      postMessage({type: 'done', status: -1, wav: null, capture: null,
                   lines: ['The player failed: ' + (error && error.message || error)]});
    }
  };
  postMessage({type: 'ready'});
}, e => postMessage({type: 'broken', message: String(e && e.message || e)}));
