import { test } from 'node:test';
import assert from 'node:assert/strict';

import { scrollCarry } from '../../web/scroll_strip.js';

test('drags become whole scroll pixels, downward up, with the rest carried', () => {
  const cases = [
    { what: 'whole moves', gain: 2, drags: [3, -1, 10], pixels: [6, -2, 20] },
    { what: 'fractions add up across moves', gain: 2, drags: [0.2, 0.2, 0.2, -0.7], pixels: [0, 0, 1, -1] },
    { what: 'a reversal spends the carry first', gain: 1, drags: [0.75, -0.5, -0.5], pixels: [0, 0, 0] },
  ];
  for (const { what, gain, drags, pixels } of cases) {
    const carry = scrollCarry(gain);
    assert.deepEqual(drags.map((drag) => carry(drag)), pixels, what);
  }
});

test('nothing is lost over a long slow drag', () => {
  const carry = scrollCarry(2);
  let sent = 0;
  for (let i = 0; i < 100; i += 1) sent += carry(0.13);
  assert.equal(sent, 26);
});
