import { test } from 'node:test';
import assert from 'node:assert/strict';

import { encode } from '../../web/packets.js';
import { packetWriter } from '../../web/writer.js';

// A link whose writes settle only when the test says so, and that counts how many are in
// flight at once.
function manualLink() {
  const written = [];
  const pending = [];
  let mostInFlight = 0;
  const write = (packet) => {
    written.push(packet);
    mostInFlight = Math.max(mostInFlight, pending.length + 1);
    return new Promise((resolve, reject) => pending.push({ resolve, reject }));
  };
  // Lets the oldest write in flight succeed (or fail), then lets the writer react.
  const settle = async (how = 'resolve') => {
    assert.ok(pending.length > 0, 'no write in flight');
    pending.shift()[how](new Error('GATT operation failed'));
    for (let i = 0; i < 5; i += 1) await Promise.resolve();
  };
  const drain = async () => {
    while (pending.length > 0) await settle();
  };
  return { write, written, settle, drain, get mostInFlight() { return mostInFlight; } };
}

const aim = (left) => encode({ kind: 'aim', left, up: 0 }, 1);
const click = (stamp) => encode({ kind: 'click' }, stamp);
const grab = (hold) => encode({ kind: 'grab', hold }, 2);
const scroll = (pixels) => encode({ kind: 'scroll', pixels });

// Each case sends its steps (a packet, or 'settle': the link takes the write in flight),
// then lets every write settle, and expects what went out, in order.
const cases = [
  {
    what: 'aims sent while one is in flight leave only the newest',
    steps: [aim(1), aim(2), aim(3), aim(4)],
    sent: [aim(1), aim(4)],
  },
  {
    what: 'gestures are never dropped nor reordered, and aims between them keep their place',
    steps: [aim(1), click(10), aim(2), grab(true), aim(3), aim(4), grab(false)],
    sent: [aim(1), click(10), aim(2), grab(true), aim(4), grab(false)],
  },
  {
    what: 'a write that settled lets the next aim through at once',
    steps: [aim(1), 'settle', aim(2), 'settle', aim(3)],
    sent: [aim(1), aim(2), aim(3)],
  },
  {
    what: 'scrolls waiting together add up',
    steps: [scroll(10), scroll(5), scroll(-2), scroll(7)],
    sent: [scroll(10), scroll(10)],
  },
  {
    what: 'scrolls that would not fit one packet go in two',
    steps: [aim(0), scroll(30000), scroll(3000)],
    sent: [aim(0), scroll(30000), scroll(3000)],
  },
  {
    what: 'a scroll does not add to one behind a click',
    steps: [aim(0), scroll(5), click(3), scroll(6)],
    sent: [aim(0), scroll(5), click(3), scroll(6)],
  },
];

test('one write in flight, the newest aim wins, every gesture goes out in order', async () => {
  for (const { what, steps, sent } of cases) {
    const link = manualLink();
    const writer = packetWriter(link.write);
    for (const step of steps) {
      if (step === 'settle') await link.settle();
      else writer.send(step);
    }
    await link.drain();
    assert.deepEqual(link.written, sent, what);
    assert.equal(link.mostInFlight, 1, what);
    assert.equal(writer.waiting, 0, what);
  }
});

test('a refused write is reported and the next packet still goes', async () => {
  const link = manualLink();
  const refused = [];
  const writer = packetWriter(link.write, (error, packet) => refused.push([error.message, packet]));
  writer.send(click(1));
  writer.send(click(2));
  await link.settle('reject');
  await link.drain();
  assert.deepEqual(refused, [['GATT operation failed', click(1)]]);
  assert.deepEqual(link.written, [click(1), click(2)]);
});

test('clearing drops what waits; the write in flight settles and later packets go', async () => {
  const link = manualLink();
  const writer = packetWriter(link.write);
  writer.send(aim(1));
  writer.send(click(5));
  writer.send(aim(2));
  writer.clear();
  writer.send(aim(3));
  await link.drain();
  assert.deepEqual(link.written, [aim(1), aim(3)]);
});
