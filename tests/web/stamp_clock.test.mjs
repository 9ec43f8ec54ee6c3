import { test } from 'node:test';
import assert from 'node:assert/strict';

import { stampAt, stampClock } from '../../web/stamp_clock.js';

test('a moment becomes its whole milliseconds modulo 65536', () => {
  const cases = [
    [0, 0],
    [0.999, 0],
    [1000.5, 1000],
    [65535.999, 65535],
    [65536, 0],
    [65537.25, 1],
    [2 ** 32 + 7, 7],
    [1e12, 1e12 % 65536],
    [-1, 65535],
  ];
  for (const [ms, stamp] of cases) assert.equal(stampAt(ms), stamp, `${ms} ms`);
  assert.throws(() => stampAt(Number.NaN), RangeError);
  assert.throws(() => stampAt(Infinity), RangeError);
});

test('the clock reads its time source at every call and steps across the wrap', () => {
  let ms = 65534.2;
  const stamp = stampClock(() => ms);
  const read = [];
  for (const step of [0, 1, 1, 1, 998]) {
    ms += step;
    read.push(stamp());
  }
  assert.deepEqual(read, [65534, 65535, 0, 1, 999]);
});
