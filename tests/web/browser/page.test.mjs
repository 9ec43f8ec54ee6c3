// The page in a real headless Chromium whose Bluetooth is Chromium's emulation, driven
// over the DevTools pipe: it finds the simulated computer, connects, and writes exactly
// the protocol's bytes for a tilt, the buttons, the scroll strip and its description.
// VELMORA_CHROMIUM names the browser (default: chromium on the PATH); with
// VELMORA_README_PICTURES set to a folder, the page's pictures for the README go there.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { join } from 'node:path';

import { RESEND_AFTER_MS } from '../../../web/aim_stream.js';
import { encode } from '../../../web/packets.js';
import { stampAt } from '../../../web/stamp_clock.js';
import { NO_BLUETOOTH, NO_SENSOR } from '../../../web/support.js';
import { DevTools, until } from './devtools.mjs';
import { simulateVelmora } from './simulated_velmora.mjs';
import { serveFolder } from './static_server.mjs';

const webFolder = fileURLToPath(new URL('../../../web', import.meta.url));
const PORTRAIT = { width: 390, height: 844, screenOrientation: { type: 'portraitPrimary', angle: 0 } };
const LANDSCAPE = { width: 844, height: 390, screenOrientation: { type: 'landscapePrimary', angle: 90 } };
// A Pixel with Chromium, as its client hints would say.
const PHONE_HINTS = {
  brands: [{ brand: 'Chromium', version: '156' }, { brand: 'Not_A Brand', version: '24' }],
  fullVersionList: [{ brand: 'Chromium', version: '156.0.8078.149' }],
  platform: 'Android',
  platformVersion: '14.0.0',
  architecture: '',
  model: 'Pixel 8',
  mobile: true,
};

let server;
let devtools;
let velmora;
let page;

const hex = (bytes) => Buffer.from(bytes).toString('hex');

const evaluate = (expression, session = page) => devtools.evaluate(expression, session);
const pageNow = () => evaluate('performance.now()');
const text = (id, session) => evaluate(`document.getElementById('${id}').textContent`, session);
const centreOf = (id) => devtools.centreOf(id, page);
const touch = (type, points = []) => devtools.send('Input.dispatchTouchEvent', { type, touchPoints: points }, page);
const tap = (id) => devtools.tap(id, page);

let lastPose = [0, 0, 0, 1];
function quaternion([x, y, z, w]) {
  lastPose = [x, y, z, w];
  return devtools.send('Emulation.setSensorOverrideReadings',
    { type: 'relative-orientation', reading: { quaternion: { x, y, z, w } } }, page);
}
// Chromium rounds an orientation on its way to the page; a turn about one axis by whole
// degrees comes through unchanged.
const turnedLeft = (degrees) => [0, 0, Math.sin((degrees * Math.PI) / 360), Math.cos((degrees * Math.PI) / 360)];
const pitchedUp = (degrees) => [Math.sin((degrees * Math.PI) / 360), 0, 0, Math.cos((degrees * Math.PI) / 360)];
const times = ([ax, ay, az, aw], [bx, by, bz, bw]) => [
  aw * bx + ax * bw + ay * bz - az * by,
  aw * by - ax * bz + ay * bw + az * bx,
  aw * bz + ax * by - ay * bx + az * bw,
  aw * bw - ax * bx - ay * by - az * bz,
];

// The bytes of the first write from index `since` on that `matches`, waited for.
async function written(matches, what, since = 0) {
  return (await until(() => velmora.writes.slice(since).find(({ bytes }) => matches(bytes)), what)).bytes;
}

// Silence is seen only by waiting: four times the period at which a streaming page sends
// its last aim again.
async function assertNothingWrittenSince(since) {
  await new Promise((resolve) => setTimeout(resolve, 4 * RESEND_AFTER_MS));
  assert.deepEqual(velmora.writes.slice(since), []);
}

// A stamp read from the page's clock between two moments of that clock.
function assertStampWithin(bytes, fromMs, toMs) {
  const stamp = new DataView(bytes.buffer).getUint16(5, true);
  const late = (stamp - stampAt(fromMs) + 65536) % 65536;
  assert.ok(late <= Math.ceil(toMs - fromMs), `stamp ${stamp} not within ${fromMs}..${toMs} ms`);
}

async function showAs({ width, height, screenOrientation }) {
  await devtools.send('Emulation.setDeviceMetricsOverride',
    { width, height, deviceScaleFactor: 2, mobile: true, screenOrientation }, page);
}

before(async () => {
  server = await serveFolder(webFolder);
  devtools = DevTools.launch({ executable: process.env.VELMORA_CHROMIUM || 'chromium', features: ['WebBluetooth'] });
  velmora = await simulateVelmora(devtools, { name: 'Workstation' });
  const { userAgent } = await devtools.send('Browser.getVersion');

  ({ sessionId: page } = await devtools.openPage('about:blank'));
  // The emulated chooser lists the device by its address, its name still unknown.
  await devtools.answerDeviceChoosers(page, (device) => device.id === velmora.address);
  await devtools.send('Emulation.setUserAgentOverride',
    { userAgent, userAgentMetadata: PHONE_HINTS }, page);
  await devtools.send('Emulation.setSensorOverrideEnabled', { enabled: true, type: 'relative-orientation' }, page);
  await quaternion([0, 0, 0, 1]);
  await devtools.send('Emulation.setTouchEmulationEnabled', { enabled: true }, page);
  await showAs(PORTRAIT);
  await devtools.send('Page.navigate', { url: server.url }, page);
  await until(() => evaluate("document.readyState === 'complete' && !document.getElementById('connect').disabled"
    + " && document.getElementById('problem').hidden"), 'the page, ready to connect');
});

after(async () => {
  await devtools?.close();
  await server?.close();
});

test('Connect finds the simulated computer, connects and subscribes to its notify characteristic', async () => {
  await tap('connect');
  await until(async () => (await text('status')) === 'Connected to Workstation', 'the connected status');
  assert.deepEqual(velmora.operations, ['connection', 'discovery', 'subscribe-to-notifications notify']);
  assert.equal(await text('note'), '');
});

test('the description names the phone and the browser, in one write with response', async () => {
  const [battery, charging] = await evaluate(
    'navigator.getBattery ? navigator.getBattery().then((b) => [Math.round(b.level * 100), b.charging]) : [-1, false]');
  const description = { model: 'Web1,1', os: 'Android 14 · Chromium 156', battery, charging, name: 'Pixel 8' };
  const expected = encode({ kind: 'info', description });
  await written((bytes) => bytes[0] === 6, 'the description');
  const writes = velmora.writes.filter(({ bytes }) => bytes[0] === 6);
  assert.deepEqual(writes, [{ bytes: expected, writeType: 'write-with-response' }]);
  assert.equal(Buffer.from(expected.subarray(1)).toString('utf8'),
    `{"model":"Web1,1","os":"Android 14 · Chromium 156","battery":${battery},"charging":${charging},"name":"Pixel 8"}`);
});

test('a tilt goes out at once as an aim in hundredths of a degree, stamped on the page clock', async () => {
  await written((bytes) => bytes[0] === 0, 'the first aim');
  const cases = [
    { pose: turnedLeft(30), fields: '00b80b0000' },
    { pose: pitchedUp(20), fields: '000000d007' },
    { pose: turnedLeft(-12), fields: '0050fb0000' },
  ];
  for (const { pose, fields } of cases) {
    const since = velmora.writes.length;
    const from = await pageNow();
    await quaternion(pose);
    const aim = await written((bytes) => hex(bytes.subarray(0, 5)) === fields, `the aim ${fields}`, since);
    assertStampWithin(aim, from, await pageNow());
  }
  const aims = velmora.writes.filter(({ bytes }) => bytes[0] === 0);
  assert.ok(aims.every(({ bytes, writeType }) => bytes.length === 7 && writeType === 'write-without-response'));
});

test('click, right click, grab and drop are dated by the finger', async () => {
  const cases = [
    { button: 'click', opcode: 1, value: 0, action: () => tap('click') },
    { button: 'right-click', opcode: 2, value: 0, action: () => tap('right-click') },
    { button: 'grab', opcode: 7, value: 1, action: async () => touch('touchStart', [await centreOf('grab')]) },
    { button: 'grab', opcode: 7, value: 0, action: () => touch('touchEnd') },
  ];
  for (const { button, opcode, value, action } of cases) {
    const since = velmora.writes.length;
    const from = await pageNow();
    await action();
    const what = `${button} ${value}`;
    const packet = await written((bytes) => bytes[0] === opcode, what, since);
    assertStampWithin(packet, from, await pageNow());
    assert.equal(hex(packet.subarray(0, 5)), hex([opcode, value, 0, 0, 0]), what);
    assert.equal(packet.length, 7, what);
  }
});

test('a drag down the strip scrolls up by twice its length, in scroll packets', async () => {
  const since = velmora.writes.length;
  const { x, y } = await centreOf('scroll');
  await touch('touchStart', [{ x, y }]);
  for (const down of [10, 25, 40]) await touch('touchMove', [{ x, y: y + down }]);
  await touch('touchEnd');
  const total = () => velmora.writes.slice(since).filter(({ bytes }) => bytes[0] === 3)
    .reduce((sum, { bytes }) => sum + new DataView(bytes.buffer).getInt16(1, true), 0);
  await until(() => total() === 80, 'scrolls adding up to 80 pixels');
  for (const { bytes, writeType } of velmora.writes.slice(since).filter(({ bytes: b }) => b[0] === 3)) {
    assert.equal(bytes.length, 5);
    assert.equal(hex(bytes.subarray(3)), '0000');
    assert.equal(writeType, 'write-without-response');
  }
});

test('Centre sends recenter and the aim then counts from where the phone points', async () => {
  await quaternion(turnedLeft(25));
  await written((bytes) => hex(bytes.subarray(0, 5)) === '00c4090000', 'the aim 25° left');
  const since = velmora.writes.length;
  await tap('centre');
  await written((bytes) => hex(bytes) === '0400000000', 'the recenter packet', since);
  const recentered = velmora.writes.findIndex(({ bytes }, i) => i >= since && bytes[0] === 4);
  await written((bytes) => bytes[0] === 0, 'an aim after the recenter', recentered);
  const aimsAfter = velmora.writes.slice(recentered).filter(({ bytes }) => bytes[0] === 0);
  assert.ok(aimsAfter.every(({ bytes }) => hex(bytes.subarray(0, 5)) === '0000000000'));
});

test('a hidden page lets a held grab go and sends nothing more until it is shown again', async () => {
  await touch('touchStart', [await centreOf('grab')]);
  await written((bytes) => hex(bytes.subarray(0, 2)) === '0701', 'the grab');
  const { targetInfos } = await devtools.send('Target.getTargets');
  const { targetId } = targetInfos.find((target) => target.url === server.url);
  const { windowId } = await devtools.send('Browser.getWindowForTarget', { targetId });
  const windowState = (state) => devtools.send('Browser.setWindowBounds', { windowId, bounds: { windowState: state } });

  const hiding = velmora.writes.length;
  await windowState('minimized');
  await until(async () => (await evaluate('document.visibilityState')) === 'hidden', 'the page hidden');
  await written((bytes) => hex(bytes.subarray(0, 5)) === '0700000000', 'the drop', hiding);
  const hidden = velmora.writes.length;
  await quaternion(turnedLeft(40));
  await assertNothingWrittenSince(hidden);

  await windowState('normal');
  await touch('touchEnd');
  // The sensor starts again and takes where the phone now points as the centre.
  const aim = await written((bytes) => bytes[0] === 0, 'an aim once shown', hidden);
  assert.equal(hex(aim.subarray(0, 5)), '0000000000');
});

test('a dropped link is shown, brought back by itself, and described again', async () => {
  const since = velmora.writes.length;
  const operations = velmora.operations.length;
  await velmora.dropLink();
  await until(async () => (await text('status')) === 'Link lost', 'the lost status');
  assert.equal(await text('note'), 'The link to Workstation was lost; trying again.');
  await until(async () => (await text('status')) === 'Connected to Workstation', 'the link back', 4000);
  assert.deepEqual(velmora.operations.slice(operations), ['connection', 'discovery', 'subscribe-to-notifications notify']);
  await written((bytes) => bytes[0] === 6, 'the description again', since);
  await written((bytes) => bytes[0] === 0, 'aims again', since);
});

test('the pictures for the README, upright and on its side', { skip: !process.env.VELMORA_README_PICTURES }, async () => {
  // Each picture turns the screen, which makes the next reading the centre; then the phone
  // points a little right of and above it.
  const nudged = () => times(lastPose, times(turnedLeft(-7.6), pitchedUp(4.3)));
  for (const [name, shape] of [['phone-landscape.png', LANDSCAPE], ['phone-portrait.png', PORTRAIT]]) {
    await showAs(shape);
    await quaternion(nudged());
    await until(async () => Math.abs(parseFloat(await text('across'))) < 0.05, 'the new centre');
    await quaternion(nudged());
    await until(async () => Math.abs(parseFloat(await text('across'))) > 1, 'the aim shown');
    await until(async () => (await text('rate')).endsWith('Hz'), 'the rate');
    const { data } = await devtools.send('Page.captureScreenshot', { format: 'png' }, page);
    writeFileSync(join(process.env.VELMORA_README_PICTURES, name), Buffer.from(data, 'base64'));
  }
});

test('a browser without Web Bluetooth or an orientation sensor says which browsers work', async () => {
  const { sessionId, targetId } = await devtools.openPage('about:blank');
  await devtools.send('Page.enable', {}, sessionId);
  await devtools.send('Page.addScriptToEvaluateOnNewDocument',
    { source: 'delete Navigator.prototype.bluetooth; delete window.RelativeOrientationSensor;' }, sessionId);
  await devtools.send('Page.navigate', { url: server.url }, sessionId);
  await until(() => evaluate("document.getElementById('problem')?.hidden === false", sessionId), 'the problem shown');
  assert.equal(await text('problem', sessionId), `${NO_BLUETOOTH} ${NO_SENSOR}`);
  assert.equal(await evaluate("document.getElementById('connect').disabled", sessionId), true);
  await devtools.send('Target.closeTarget', { targetId });
});

test('Disconnect ends the subscription, which the computer takes as the watch leaving, and the stream', async () => {
  const operations = velmora.operations.length;
  await tap('connect');
  await until(async () => (await text('status')) === 'Not connected', 'the status after Disconnect');
  assert.deepEqual(velmora.operations.slice(operations), ['unsubscribe-from-notifications notify']);
  const stopped = velmora.writes.length;
  await quaternion(turnedLeft(3));
  await assertNothingWrittenSince(stopped);
  assert.equal(await text('connect'), 'Connect');
});
