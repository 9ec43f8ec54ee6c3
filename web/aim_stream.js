// Turns orientation readings into stamped aim packets. The first reading after a start
// is taken as the centre; the centre button makes the current one the centre and tells
// the computer, which shows its "centered" toast. A phone held still may bring no new
// reading, yet the computer stops gliding after 0.3 s without a sample and calls the
// watch lost after 1.5 s: the last aim is sent again, stamped anew, while readings pause.

import { aimOf, referenceOf } from './aim.js';
import { encode } from './packets.js';
import { stampAt } from './stamp_clock.js';

export const RESEND_AFTER_MS = 100;

// send(packet) takes each packet; times are milliseconds of the page's clock.
export function aimStream(send) {
  let reference = null;
  let quaternion = null;
  let aim = null;
  let sentAt = 0;

  function sendAim(ms) {
    sentAt = ms;
    send(encode({ kind: 'aim', ...aim }, stampAt(ms)));
  }

  return {
    reading(newQuaternion, ms) {
      quaternion = newQuaternion;
      reference ??= referenceOf(quaternion);
      aim = aimOf(quaternion, reference);
      sendAim(ms);
      return aim;
    },
    // Called often (every 50 ms): resends the last aim once readings have paused.
    tick(ms) {
      if (aim !== null && ms - sentAt >= RESEND_AFTER_MS) sendAim(ms);
    },
    centre() {
      if (quaternion === null) return false;
      reference = referenceOf(quaternion);
      aim = aimOf(quaternion, reference);
      send(encode({ kind: 'recenter' }));
      return true;
    },
    // The screen turned between portrait and landscape, and the pointing axis with it:
    // the next reading is the centre, as after a start.
    centreOnNextReading() {
      reference = null;
    },
    // The sensor stopped: nothing more is sent, and its next start sets a new centre (a
    // relative sensor's frame may turn between starts).
    stop() {
      reference = null;
      quaternion = null;
      aim = null;
    },
  };
}
