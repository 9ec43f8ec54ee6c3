// A headless Chromium driven over the DevTools protocol through its pipe: the driver
// writes JSON messages ending in a NUL byte to the browser's fd 3 and reads replies and
// events, each ending in a NUL byte, from its fd 4. No WebSocket and no npm package.

import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const CHROMIUM_FLAGS = [
  '--headless=new',
  '--remote-debugging-pipe',
  '--no-first-run',
  '--disable-gpu',
  // This machine's network is closed: no background fetches that would only fail.
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-quic',
  // Timers and sensors of a page in a background tab must keep running in tests.
  '--disable-background-timer-throttling',
  '--disable-renderer-backgrounding',
];

// Resolves once `check()` returns a truthy value (which it yields), polling every few
// milliseconds; fails with `what` after the timeout.
export async function until(check, what, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

export class DevTools {
  #child;
  #nextId = 1;
  #replies = new Map();
  #listeners = [];
  #pending = Buffer.alloc(0);
  #stderr = '';
  #profile;
  #exited;

  // executable: the browser (Debian's chromium); features: Chromium features to enable.
  static launch({ executable, features = [], args = [] }) {
    return new DevTools(executable, features, args);
  }

  constructor(executable, features, args) {
    this.#profile = mkdtempSync(join(tmpdir(), 'velmora-chromium-'));
    const flags = [...CHROMIUM_FLAGS, `--user-data-dir=${this.#profile}`, ...args];
    if (features.length > 0) flags.push(`--enable-features=${features.join(',')}`);
    // Chromium's sandbox needs user namespaces that root in a container may not have.
    if (process.getuid?.() === 0) flags.push('--no-sandbox');
    flags.push('about:blank');
    this.#child = spawn(executable, flags, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    this.#exited = new Promise((resolve) => this.#child.once('exit', resolve));
    this.#child.once('error', (error) => this.#fail(error));
    this.#child.stdio[2].on('data', (chunk) => {
      this.#stderr = (this.#stderr + chunk).slice(-8000);
    });
    this.#child.stdio[4].on('data', (chunk) => this.#receive(chunk));
    this.#exited.then((code) => this.#fail(new Error(`chromium exited (${code}):\n${this.#stderr}`)));
  }

  get pid() {
    return this.#child.pid;
  }

  // Calls a method; sessionId names a page's session (none: the browser's own target).
  send(method, params = {}, sessionId = undefined) {
    const id = this.#nextId++;
    const message = { id, method, params, ...(sessionId === undefined ? {} : { sessionId }) };
    return new Promise((resolve, reject) => {
      this.#replies.set(id, { resolve, reject, method });
      this.#child.stdio[3].write(`${JSON.stringify(message)}\0`);
    });
  }

  // Hears every event named `method` (of any session): handler(params, sessionId).
  on(method, handler) {
    this.#listeners.push({ method, handler });
  }

  // A page's session: a new tab at `url`, attached with one flat session.
  async openPage(url) {
    const { targetId } = await this.send('Target.createTarget', { url });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    return { targetId, sessionId };
  }

  // The value of `expression` in a page's session, a promise awaited.
  async evaluate(expression, sessionId) {
    const { result, exceptionDetails } = await this.send('Runtime.evaluate',
      { expression, awaitPromise: true, returnByValue: true }, sessionId);
    if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.exception?.description}`);
    return result.value;
  }

  // The middle of the page's element with this id, in the page's points.
  centreOf(id, sessionId) {
    return this.evaluate(`(() => { const r = document.getElementById('${id}').getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()`, sessionId);
  }

  // A finger's tap on the middle of the page's element with this id.
  async tap(id, sessionId) {
    const point = await this.centreOf(id, sessionId);
    await this.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] }, sessionId);
    await this.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] }, sessionId);
  }

  // Answers the page's device choosers: the first time one lists a device that `pick`
  // accepts, that device is chosen. Choosers update their list as devices are found.
  async answerDeviceChoosers(sessionId, pick) {
    const answered = new Set();
    this.on('DeviceAccess.deviceRequestPrompted', ({ id, devices }, session) => {
      const device = devices.find(pick);
      if (session !== sessionId || answered.has(id) || device === undefined) return;
      answered.add(id);
      this.send('DeviceAccess.selectPrompt', { id, deviceId: device.id }, sessionId);
    });
    await this.send('DeviceAccess.enable', {}, sessionId);
  }

  // Closes the browser and, should it not go within two seconds, ends it by its process id.
  async close() {
    this.send('Browser.close').catch(() => {});
    const gone = await Promise.race([this.#exited.then(() => true),
      new Promise((resolve) => setTimeout(() => resolve(false), 2000).unref())]);
    if (!gone) {
      process.kill(this.#child.pid, 'SIGKILL');
      await this.#exited;
    }
    rmSync(this.#profile, { recursive: true, force: true });
  }

  #receive(chunk) {
    this.#pending = Buffer.concat([this.#pending, chunk]);
    for (let end = this.#pending.indexOf(0); end >= 0; end = this.#pending.indexOf(0)) {
      const message = JSON.parse(this.#pending.subarray(0, end).toString('utf8'));
      this.#pending = this.#pending.subarray(end + 1);
      this.#dispatch(message);
    }
  }

  #dispatch(message) {
    if (message.id !== undefined) {
      const reply = this.#replies.get(message.id);
      this.#replies.delete(message.id);
      if (message.error) reply?.reject(new Error(`${reply.method}: ${message.error.message}`));
      else reply?.resolve(message.result);
      return;
    }
    for (const { method, handler } of this.#listeners) {
      if (method === message.method) handler(message.params, message.sessionId);
    }
  }

  #fail(error) {
    for (const reply of this.#replies.values()) reply.reject(error);
    this.#replies.clear();
  }
}
