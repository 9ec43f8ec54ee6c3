// Sends packets one at a time: Chrome on Android refuses a write while another is pending
// on the same characteristic ("GATT operation already in progress"), write without
// response included. What waits is kept short: a new aim replaces an aim still waiting at
// the end of the queue (the newest state wins), a scroll adds to a scroll waiting there,
// and every other packet is sent once, in order, so no click, grab or drop is lost.

import { INT16_MAX, INT16_MIN, Opcode, encode, opcodeOf, valueOf } from './packets.js';

// write(packet) returns a promise that settles when the link has taken the packet;
// onError(error, packet) hears of a packet the link refused, which is then let go.
export function packetWriter(write, onError = () => {}) {
  const waiting = [];
  let busy = false;

  function merged(last, packet) {
    if (last === undefined || opcodeOf(last) !== opcodeOf(packet)) return undefined;
    if (opcodeOf(packet) === Opcode.aim) return packet;
    if (opcodeOf(packet) === Opcode.scroll) {
      const pixels = valueOf(last) + valueOf(packet);
      if (pixels >= INT16_MIN && pixels <= INT16_MAX) return encode({ kind: 'scroll', pixels });
    }
    return undefined;
  }

  async function pump() {
    if (busy) return;
    busy = true;
    while (waiting.length > 0) {
      const packet = waiting.shift();
      try {
        await write(packet);
      } catch (error) {
        onError(error, packet);
      }
    }
    busy = false;
  }

  return {
    send(packet) {
      const replacement = merged(waiting[waiting.length - 1], packet);
      if (replacement === undefined) waiting.push(packet);
      else waiting[waiting.length - 1] = replacement;
      pump();
    },
    // Drops what has not been sent yet (the link went away); a write in flight still settles.
    clear() {
      waiting.length = 0;
    },
    get waiting() {
      return waiting.length;
    },
  };
}
