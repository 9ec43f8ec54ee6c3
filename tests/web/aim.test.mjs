import { test } from 'node:test';
import assert from 'node:assert/strict';

import { aimOf, pointingDirection, referenceOf } from '../../web/aim.js';

// Quaternions [x, y, z, w] built the way a phone is turned: about the world's vertical
// (z: turning left), then its own x (pitching up), then its own y (rolling about the
// pointing axis).
function about(axis, degrees) {
  const half = (degrees * Math.PI) / 360;
  const s = Math.sin(half);
  return [axis[0] * s, axis[1] * s, axis[2] * s, Math.cos(half)];
}
function times([ax, ay, az, aw], [bx, by, bz, bw]) {
  return [
    aw * bx + ax * bw + ay * bz - az * by,
    aw * by - ax * bz + ay * bw + az * bx,
    aw * bz + ax * by - ay * bx + az * bw,
    aw * bw - ax * bx - ay * by - az * bz,
  ];
}
function phone({ turn = 0, pitch = 0, roll = 0 }) {
  return times(times(about([0, 0, 1], turn), about([1, 0, 0], pitch)), about([0, 1, 0], roll));
}

// Headings compare as directions: +180 and -180 are both straight behind.
function assertAim(actual, expected, what) {
  const turn = (a, b) => Math.abs((((a - b) % 360) + 540) % 360 - 180);
  const close = (a, b) => turn(a, b) < 1e-9;
  assert.ok(close(actual.left, expected.left) && close(actual.up, expected.up),
    `${what}: got ${actual.left}, ${actual.up}; want ${expected.left}, ${expected.up}`);
}

test('the aim is where the pointing axis goes, whatever the roll about it', () => {
  const level = referenceOf(phone({}));
  const cases = [
    { what: 'held still', pose: {}, aim: { left: 0, up: 0 } },
    { what: 'turned left', pose: { turn: 30 }, aim: { left: 30, up: 0 } },
    { what: 'turned right', pose: { turn: -45 }, aim: { left: -45, up: 0 } },
    { what: 'pitched up', pose: { pitch: 20 }, aim: { left: 0, up: 20 } },
    { what: 'pitched down', pose: { pitch: -35 }, aim: { left: 0, up: -35 } },
    { what: 'turned and pitched', pose: { turn: 30, pitch: 20 }, aim: { left: 30, up: 20 } },
    { what: 'rolled about the pointing axis', pose: { turn: 30, pitch: 20, roll: 70 }, aim: { left: 30, up: 20 } },
    { what: 'rolled upside down', pose: { turn: -10, pitch: 5, roll: 180 }, aim: { left: -10, up: 5 } },
    // Where Euler angles break down: a pitch near the vertical with a roll.
    { what: 'nearly vertical and rolled', pose: { turn: 30, pitch: 85, roll: 60 }, aim: { left: 30, up: 85 } },
    { what: 'pitched past the vertical', pose: { turn: 0, pitch: 100 }, aim: { left: 180, up: 80 } },
    { what: 'straight up', pose: { pitch: 90, roll: 45 }, aim: { left: 0, up: 90 } },
  ];
  for (const { what, pose, aim } of cases) assertAim(aimOf(phone(pose), level), aim, what);
});

test('the aim counts from the reference, across the half turn', () => {
  const cases = [
    { what: 'a turned reference', reference: { turn: 100 }, pose: { turn: 130, pitch: 20 }, aim: { left: 30, up: 20 } },
    { what: 'left across the half turn', reference: { turn: 170 }, pose: { turn: -170 }, aim: { left: 20, up: 0 } },
    { what: 'right across the half turn', reference: { turn: -170 }, pose: { turn: 175 }, aim: { left: -15, up: 0 } },
    { what: 'the reference itself', reference: { turn: 40, pitch: 30, roll: 10 }, pose: { turn: 40, pitch: 30, roll: -80 }, aim: { left: 0, up: 0 } },
    { what: 'above a raised reference', reference: { turn: 40, pitch: 30 }, pose: { turn: 40, pitch: 40 }, aim: { left: 0, up: 10 } },
    { what: 'below a raised reference', reference: { turn: 40, pitch: 30 }, pose: { turn: 40, pitch: -5 }, aim: { left: 0, up: -35 } },
  ];
  for (const { what, reference, pose, aim } of cases) {
    assertAim(aimOf(phone(pose), referenceOf(phone(reference))), aim, what);
  }
  // Turning and pitching the phone in a raised reference's own frame gives those angles.
  const raised = phone({ turn: 40, pitch: 30 });
  assertAim(aimOf(times(raised, phone({ turn: 20, pitch: 10 })), referenceOf(raised)), { left: 20, up: 10 },
    'turned and pitched from a raised reference');
});

test('a quaternion that is not of unit length gives the same direction; a zero one is refused', () => {
  const q = phone({ turn: 25, pitch: -10, roll: 33 });
  const scaled = q.map((c) => c * 3.5);
  pointingDirection(q).forEach((c, i) => assert.ok(Math.abs(c - pointingDirection(scaled)[i]) < 1e-12));
  assert.throws(() => pointingDirection([0, 0, 0, 0]), RangeError);
});
