import { test } from 'node:test';
import assert from 'node:assert/strict';

import { describe } from '../../web/description.js';

const chromeBrands = [
  { brand: 'Chromium', version: '156' },
  { brand: 'Not=A?Brand', version: '24' },
  { brand: 'Google Chrome', version: '156' },
];

test('the description names the phone, its system and its browser', () => {
  const cases = [
    {
      what: 'Chrome on a Pixel',
      hints: { brands: chromeBrands, platform: 'Android', platformVersion: '14.0.0', model: 'Pixel 8' },
      battery: { level: 0.8, charging: false },
      expected: { os: 'Android 14 · Chrome 156', battery: 80, charging: false, name: 'Pixel 8' },
    },
    {
      what: 'Samsung Internet, charging',
      hints: {
        brands: [{ brand: 'Not/A)Brand', version: '8' }, { brand: 'Samsung Internet', version: '27.0' },
          { brand: 'Chromium', version: '125' }],
        platform: 'Android', platformVersion: '13', model: ' SM-S911B ',
      },
      battery: { level: 0.456, charging: true },
      expected: { os: 'Android 13 · Samsung Internet 27.0', battery: 46, charging: true, name: 'SM-S911B' },
    },
    {
      what: 'Chromium on a Linux desktop, no battery',
      hints: { brands: [{ brand: 'Chromium', version: '156' }, { brand: 'Not_A Brand', version: '99' }],
        platform: 'Linux', platformVersion: '', model: '' },
      battery: null,
      expected: { os: 'Linux · Chromium 156', battery: -1, charging: false, name: '' },
    },
    {
      what: 'Edge on Windows, whose version number is not the one users know',
      hints: { brands: [{ brand: 'Microsoft Edge', version: '150' }], platform: 'Windows', platformVersion: '15.0.0' },
      battery: { level: 1, charging: true },
      expected: { os: 'Windows · Microsoft Edge 150', battery: 100, charging: true, name: '' },
    },
    {
      what: 'a browser without client hints',
      hints: {},
      battery: null,
      expected: { os: '', battery: -1, charging: false, name: '' },
    },
  ];
  for (const { what, hints, battery, expected } of cases) {
    assert.deepEqual(describe(hints, battery), { model: 'Web1,1', ...expected }, what);
  }
});
