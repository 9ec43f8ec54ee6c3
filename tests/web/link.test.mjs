import { mock, test } from 'node:test';
import assert from 'node:assert/strict';

import { SET_UP_LIMIT_MS, velmoraLink } from '../../web/link.js';

// A computer whose gatt.connect() answers as each attempt of `connects` says: 'hang'
// never settles, 'ok' gives a server with the service and both characteristics.
function fakeComputer(connects) {
  const listeners = new Map();
  const characteristic = { startNotifications: async () => {}, writeValueWithoutResponse: async () => {} };
  const device = {
    name: 'Workstation',
    disconnects: 0,
    gatt: {
      connect: () => (connects.shift() === 'hang' ? new Promise(() => {})
        : Promise.resolve({ getPrimaryService: async () => ({ getCharacteristic: async () => characteristic }) })),
      disconnect: () => { device.disconnects += 1; },
    },
    addEventListener: (type, listener) => listeners.set(type, listener),
    removeEventListener: (type) => listeners.delete(type),
    drop: () => listeners.get('gattserverdisconnected')(),
  };
  return { device, bluetooth: { requestDevice: async () => device } };
}

async function settle() {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
}

const cases = [
  {
    what: 'a first connection that never answers gives up at the limit, says so and lets go',
    connects: ['hang'],
    drop: false,
    states: ['choosing', 'connecting', 'idle'],
    note: 'Could not connect to Workstation: no answer within 20 s',
  },
  {
    what: 'a reconnection that never answers is abandoned at the limit and tried again',
    connects: ['ok', 'hang', 'ok'],
    drop: true,
    states: ['choosing', 'connecting', 'connected', 'lost', 'connecting', 'lost', 'connecting', 'connected'],
    note: '',
  },
];

for (const { what, connects, drop, states, note } of cases) {
  test(what, async () => {
    mock.timers.enable({ apis: ['setTimeout'] });
    try {
      const { device, bluetooth } = fakeComputer([...connects]);
      const seen = [];
      const link = velmoraLink(bluetooth, (change) => seen.push(change));
      const connecting = link.connect();
      await settle();
      if (drop) {
        await connecting;
        device.drop();
        mock.timers.tick(1000);
        await settle();
      }
      mock.timers.tick(SET_UP_LIMIT_MS - 1);
      await settle();
      const before = seen.length;
      mock.timers.tick(1);
      await settle();
      assert.ok(seen.length > before, 'nothing happened at the limit');
      if (drop) {
        mock.timers.tick(2000);
        await settle();
      }
      await connecting;
      assert.deepEqual(seen.map(({ state }) => state), states);
      assert.equal(seen.at(-1).note, note);
      assert.equal(device.disconnects, 1);
    } finally {
      mock.timers.reset();
    }
  });
}
