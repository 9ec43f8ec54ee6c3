// The Bluetooth link to the computer: chosen by the service it advertises, written to
// through its packet characteristic, subscribed to through its notify characteristic (the
// computer takes the end of that subscription as the watch going away, and with secure=1
// it is what leads the phone to pair). A link that drops is tried again a few times.

import {
  NOTIFY_CHARACTERISTIC_UUID,
  Opcode,
  PACKET_CHARACTERISTIC_UUID,
  SERVICE_UUID,
  opcodeOf,
} from './packets.js';

const RECONNECT_DELAYS_MS = [1000, 2000, 4000, 8000, 16000];
// A link lost while it is being set up can leave gatt.connect() unsettled for good.
export const SET_UP_LIMIT_MS = 20000;

function withinSetUpLimit(promise) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`no answer within ${SET_UP_LIMIT_MS / 1000} s`)), SET_UP_LIMIT_MS);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// onChange({ state, name, note }) hears every change: state is 'idle', 'choosing',
// 'connecting', 'connected' or 'lost'; note says what went wrong, when something did.
export function velmoraLink(bluetooth, onChange) {
  let device = null;
  let packets = null;
  let notify = null;
  let wanted = false;
  let attempt = 0;
  let retry = null;

  const name = () => device?.name || 'the computer';
  const report = (state, note = '') => onChange({ state, name: name(), note });

  async function setUp() {
    const server = await device.gatt.connect();
    const service = await server.getPrimaryService(SERVICE_UUID);
    const packetCharacteristic = await service.getCharacteristic(PACKET_CHARACTERISTIC_UUID);
    return [packetCharacteristic, await service.getCharacteristic(NOTIFY_CHARACTERISTIC_UUID)];
  }

  async function open() {
    report('connecting');
    let packetCharacteristic;
    try {
      [packetCharacteristic, notify] = await withinSetUpLimit(setUp());
    } catch (error) {
      device.gatt.disconnect();
      throw error;
    }
    // Outside the limit: the subscription is where a pairing may wait for the user.
    let note = '';
    try {
      await notify.startNotifications();
    } catch (error) {
      note = `The computer refused the subscription (${error.message}). With secure=1 it needs the phone ` +
        'paired: accept the pairing request on both sides, then connect again.';
    }
    if (!wanted) {
      device.gatt.disconnect();
      return;
    }
    packets = packetCharacteristic;
    attempt = 0;
    report('connected', note);
  }

  // Runs when the link drops, and when an attempt to bring it back fails.
  function tryAgain() {
    packets = null;
    if (!wanted || retry !== null) return;
    if (attempt >= RECONNECT_DELAYS_MS.length) {
      wanted = false;
      report('idle', `The link to ${name()} was lost. Press Connect to try again.`);
      return;
    }
    report('lost', `The link to ${name()} was lost; trying again.`);
    retry = setTimeout(async () => {
      attempt += 1;
      try {
        await open();
        retry = null;
      } catch {
        retry = null;
        tryAgain();
      }
    }, RECONNECT_DELAYS_MS[attempt]);
  }

  return {
    // Must run inside a user gesture: it opens the browser's device chooser.
    async connect() {
      report('choosing');
      let chosen;
      try {
        chosen = await bluetooth.requestDevice({ filters: [{ services: [SERVICE_UUID] }] });
      } catch (error) {
        // Cancelling the chooser and a missing adapter both end here; the browser says which.
        report('idle', error.message);
        return;
      }
      device?.removeEventListener('gattserverdisconnected', tryAgain);
      device = chosen;
      device.addEventListener('gattserverdisconnected', tryAgain);
      wanted = true;
      attempt = 0;
      try {
        await open();
      } catch (error) {
        wanted = false;
        report('idle', `Could not connect to ${name()}: ${error.message}`);
      }
    },

    async disconnect() {
      wanted = false;
      clearTimeout(retry);
      retry = null;
      try {
        await notify?.stopNotifications();
      } catch {
        // The link is already gone: the computer has seen the subscription end.
      }
      device?.gatt.disconnect();
      packets = null;
      report('idle');
    },

    // Descriptions outgrow one radio packet, so they go as a write with response, which
    // the phone's stack may split and the computer's joins again; every other packet is
    // small and goes without.
    write(packet) {
      if (packets === null) return Promise.reject(new Error('not connected'));
      return opcodeOf(packet) === Opcode.info
        ? packets.writeValueWithResponse(packet)
        : packets.writeValueWithoutResponse(packet);
    },
  };
}
