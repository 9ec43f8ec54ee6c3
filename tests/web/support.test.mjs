import { test } from 'node:test';
import assert from 'node:assert/strict';

import { NO_BLUETOOTH, NO_SENSOR, NOT_SECURE, missingSupport } from '../../web/support.js';

test('the page says what the browser lacks and which browsers work', () => {
  const sensor = function RelativeOrientationSensor() {};
  const cases = [
    { what: 'Chrome on Android', scope: { isSecureContext: true, navigator: { bluetooth: {} }, RelativeOrientationSensor: sensor }, missing: [] },
    { what: 'plain http', scope: { isSecureContext: false, navigator: {}, RelativeOrientationSensor: sensor }, missing: [NOT_SECURE] },
    { what: 'Firefox', scope: { isSecureContext: true, navigator: {} }, missing: [NO_BLUETOOTH, NO_SENSOR] },
    { what: 'no sensor API', scope: { isSecureContext: true, navigator: { bluetooth: {} } }, missing: [NO_SENSOR] },
  ];
  for (const { what, scope, missing } of cases) assert.deepEqual(missingSupport(scope), missing, what);
});
