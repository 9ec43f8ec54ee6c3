// The phone's page in headless Chromium on the central's side of the VM, its Web
// Bluetooth on BlueZ: connects to the program and turns the phone on commands read from
// standard input ("turn DEGREES" to the left, "click", "quit"), saying on standard output what it did.

import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

import { DevTools, until } from '../web/browser/devtools.mjs';
import { serveFolder } from '../web/browser/static_server.mjs';

const webFolder = fileURLToPath(new URL('../../web', import.meta.url));
const started = Date.now();
const say = (line) => process.stdout.write(`${line} ${((Date.now() - started) / 1000).toFixed(1)}\n`);

const server = await serveFolder(webFolder);
// The VM has no GPU and a small /dev/shm.
const devtools = DevTools.launch({ executable: process.env.VELMORA_CHROMIUM || 'chromium', features: ['WebBluetooth'],
  args: ['--disable-dev-shm-usage'] });
const { sessionId: page } = await devtools.openPage('about:blank');
say('browser');

const evaluate = (expression) => devtools.evaluate(expression, page);
const text = (id) => evaluate(`document.getElementById('${id}').textContent`);
const tap = (id) => devtools.tap(id, page);
const turn = (degrees) => devtools.send('Emulation.setSensorOverrideReadings', { type: 'relative-orientation',
  reading: { quaternion: { x: 0, y: 0, z: Math.sin((degrees * Math.PI) / 360), w: Math.cos((degrees * Math.PI) / 360) } } }, page);

// The chooser lists only devices that offer the page's service: the program.
await devtools.answerDeviceChoosers(page, () => true);
await devtools.send('Emulation.setSensorOverrideEnabled', { enabled: true, type: 'relative-orientation' }, page);
await turn(0);
await devtools.send('Emulation.setTouchEmulationEnabled', { enabled: true }, page);
await devtools.send('Page.navigate', { url: server.url }, page);
await until(() => evaluate("document.readyState === 'complete' && !document.getElementById('connect').disabled"),
  'the page, ready to connect', 60000);
say('page');
await tap('connect');
try {
  await until(async () => (await text('status')).startsWith('Connected to'), 'the connected status', 150000);
} catch (error) {
  say(`not connected: ${JSON.stringify(await text('status'))} ${JSON.stringify(await text('note'))}`);
  throw error;
}
say(`connected ${JSON.stringify(await text('status'))}`);

for await (const line of createInterface({ input: process.stdin })) {
  const [command, value] = line.split(' ');
  if (command === 'turn') {
    // A glide re-anchored after a pause waits for the aim to change: come in from aside.
    await turn(Number(value) + 2);
    await new Promise((resolve) => setTimeout(resolve, 100));
    await turn(Number(value));
  }
  else if (command === 'click') await tap('click');
  else if (command === 'quit') break;
  say(`done ${line}`);
}
await devtools.close();
await server.close();
