import { test } from 'node:test';
import assert from 'node:assert/strict';

import { aimStream } from '../../web/aim_stream.js';
import { encode } from '../../web/packets.js';

// A quarter turn about the vertical, to the left, from the identity.
const level = [0, 0, 0, 1];
const turnedLeft = (degrees) => {
  const half = (degrees * Math.PI) / 360;
  return [0, 0, Math.sin(half), Math.cos(half)];
};
const aim = (left, stamp) => encode({ kind: 'aim', left, up: 0 }, stamp);

function recorded() {
  const sent = [];
  return { sent, stream: aimStream((packet) => sent.push(packet)) };
}

test('the first reading is the centre and later ones count from it, stamped when read', () => {
  const { sent, stream } = recorded();
  stream.reading(turnedLeft(50), 1000.4);
  stream.reading(turnedLeft(60), 1016.9);
  stream.reading(turnedLeft(35), 66000);
  assert.deepEqual(sent, [aim(0, 1000), aim(10, 1016), aim(-15, 66000 - 65536)]);
});

test('while readings pause the last aim goes again, stamped anew, and not more often', () => {
  const { sent, stream } = recorded();
  stream.tick(0);
  assert.deepEqual(sent, [], 'nothing to resend before the first reading');
  stream.reading(level, 500);
  stream.reading(turnedLeft(5), 520);
  for (let ms = 520; ms <= 800; ms += 50) stream.tick(ms);
  assert.deepEqual(sent, [aim(0, 500), aim(5, 520), aim(5, 620), aim(5, 720)]);
});

test('the centre button makes the current reading the centre and sends recenter', () => {
  const { sent, stream } = recorded();
  assert.equal(stream.centre(), false, 'no reading yet: nothing to centre on');
  stream.reading(level, 0);
  stream.reading(turnedLeft(20), 10);
  assert.equal(stream.centre(), true);
  stream.tick(200);
  stream.reading(turnedLeft(25), 220);
  assert.deepEqual(sent, [aim(0, 0), aim(20, 10), encode({ kind: 'recenter' }), aim(0, 200), aim(5, 220)]);
});

test('after a stop nothing is resent and the next start takes a new centre', () => {
  const { sent, stream } = recorded();
  stream.reading(level, 0);
  stream.stop();
  stream.tick(1000);
  assert.equal(stream.centre(), false);
  stream.reading(turnedLeft(90), 2000);
  assert.deepEqual(sent, [aim(0, 0), aim(0, 2000)]);
});

test('after the screen turns, the next reading is the centre and the last aim goes on until then', () => {
  const { sent, stream } = recorded();
  stream.reading(level, 0);
  stream.reading(turnedLeft(10), 10);
  stream.centreOnNextReading();
  stream.tick(200);
  stream.reading(turnedLeft(80), 210);
  stream.reading(turnedLeft(70), 220);
  assert.deepEqual(sent, [aim(0, 0), aim(10, 10), aim(10, 200), aim(0, 210), aim(-10, 220)]);
});
