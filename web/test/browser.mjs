// The installed headless Chromium driven through the DevTools protocol,
// and a web server for the page's folder on a local port.
import {spawn} from 'node:child_process';
import {existsSync, mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

import {chromium} from 'playwright-core';

export function findChromium() {
  for (const path of [process.env.KOVA_CHROMIUM, '/usr/bin/chromium', '/usr/bin/chromium-browser']) {
    if (path && existsSync(path)) return path;
  }
  return null;
}

// Serves `folder` on 127.0.0.1 at a free port as the README does, with
// Python's http.server.
export async function serveFolder(folder) {
  const child = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', folder],
                      {stdio: ['ignore', 'pipe', 'ignore']});
  const port = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('python3 -m http.server did not start:\n' + text)), 15000);
    child.stdout.on('data', chunk => {
      text += chunk;
      const found = /port (\d+)/.exec(text);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    });
    child.on('error', e => reject(new Error('cannot run python3 -m http.server: ' + e.message)));
    child.on('exit', code => reject(new Error(`python3 -m http.server exited (${code}):\n${text}`)));
  });
  child.stdout.resume();
  return {url: `http://127.0.0.1:${port}/`, close: () => child.kill()};
}

// Starts Chromium headless with a fresh profile and connects to it.
export async function launchChromium(executable) {
  const profile = mkdtempSync(join(tmpdir(), 'kova-chromium-'));
  const flags = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
    '--remote-debugging-port=0', 'about:blank',
  ];
  // Chromium's sandbox cannot start for root; only then does it go.
  if (process.getuid && process.getuid() === 0) flags.unshift('--no-sandbox');
  const child = spawn(executable, flags, {stdio: ['ignore', 'ignore', 'pipe']});
  const endpoint = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('Chromium did not open its DevTools port:\n' + text)), 30000);
    child.stderr.on('data', chunk => {
      text += chunk;
      const found = /DevTools listening on (ws:\/\/\S+)/.exec(text);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    });
    child.on('exit', code => {
      clearTimeout(timer);
      reject(new Error(`Chromium exited (${code}) before it opened its DevTools port:\n${text}`));
    });
  });
  child.stderr.resume();
  const browser = await chromium.connectOverCDP(endpoint);
  return {
    browser,
    pid: child.pid,
    context: browser.contexts()[0],
    // Closes the browser as a person would, and (after a while) by force.
    async close() {
      const exited = new Promise(resolve => (child.exitCode !== null ? resolve() : child.on('exit', resolve)));
      try {
        const session = await browser.newBrowserCDPSession();
        await session.send('Browser.close');
      } catch {
        // already gone
      }
      const force = setTimeout(() => child.kill('SIGKILL'), 10000);
      await exited;
      clearTimeout(force);
      // Its helper processes may still be leaving the profile.
      rmSync(profile, {recursive: true, force: true, maxRetries: 20, retryDelay: 100});
    },
  };
}
