import { test } from 'node:test';
import assert from 'node:assert/strict';

import { encode, opcodeOf, valueOf } from '../../web/packets.js';
import { packetVectors, vectorBytes } from './vectors.mjs';

test('every shared vector encodes to exactly its bytes', () => {
  assert.ok(packetVectors.length > 0);
  for (const row of packetVectors) {
    assert.deepEqual(encode(row.gesture, row.stamp ?? undefined), vectorBytes(row), row.what);
  }
});

test('angles go to the nearest hundredth of a degree', () => {
  const cases = [
    // 0.29 * 100 is 28.999999999999996 in floating point: truncating would send 28.
    { left: 0.29, up: -0.29, value: 29, second: -29 },
    { left: 12.344, up: 12.346, value: 1234, second: 1235 },
    { left: -0.004, up: 0.004, value: 0, second: 0 },
    { left: 327.67, up: -327.68, value: 32767, second: -32768 },
  ];
  for (const { left, up, value, second } of cases) {
    const packet = encode({ kind: 'aim', left, up }, 7);
    const view = new DataView(packet.buffer);
    assert.deepEqual([view.getInt16(1, true), view.getInt16(3, true)], [value, second], `${left}, ${up}`);
  }
});

test('values that do not fit their fields are refused, not wrapped', () => {
  const cases = [
    [{ kind: 'aim', left: 327.68, up: 0 }, 0],
    [{ kind: 'aim', left: 0, up: Number.NaN }, 0],
    [{ kind: 'aim', left: 0, up: 0 }, 65536],
    [{ kind: 'click' }, -1],
    [{ kind: 'grab', hold: true }, 1.5],
    [{ kind: 'rightClick' }, undefined],
    [{ kind: 'scroll', pixels: 32768 }, undefined],
    [{ kind: 'scroll', pixels: 2.5 }, undefined],
    [{ kind: 'info', description: { model: 'Web1,1', os: '', battery: 80.5, charging: false, name: '' } }, undefined],
  ];
  for (const [gesture, stamp] of cases) {
    assert.throws(() => encode(gesture, stamp), RangeError, JSON.stringify([gesture, stamp]));
  }
  assert.throws(() => encode({ kind: 'pause' }), TypeError);
});

test('a packet reads back its opcode and signed value', () => {
  const packet = encode({ kind: 'scroll', pixels: -300 });
  assert.equal(opcodeOf(packet), 3);
  assert.equal(valueOf(packet), -300);
  assert.equal(valueOf(packet.subarray(0)), -300);
});
