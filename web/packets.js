// The packets the watch writes to the computer: an opcode, two signed 16-bit values and,
// for gestures that must be dated, the sender's millisecond stamp, all little-endian.

export const SERVICE_UUID = '6b1e0001-9f4c-4c2a-9b8e-3d2a1c0f5e01';
export const PACKET_CHARACTERISTIC_UUID = '6b1e0002-9f4c-4c2a-9b8e-3d2a1c0f5e01';
export const NOTIFY_CHARACTERISTIC_UUID = '6b1e0003-9f4c-4c2a-9b8e-3d2a1c0f5e01';

export const Opcode = Object.freeze({
  aim: 0,
  click: 1,
  rightClick: 2,
  scroll: 3,
  recenter: 4,
  info: 6,
  grab: 7,
});

export const INT16_MIN = -32768;
export const INT16_MAX = 32767;

function int16(value, what) {
  if (!Number.isInteger(value) || value < INT16_MIN || value > INT16_MAX) {
    throw new RangeError(`${what} ${value} does not fit a signed 16-bit field`);
  }
  return value;
}

function stampField(stamp) {
  if (!Number.isInteger(stamp) || stamp < 0 || stamp > 0xffff) {
    throw new RangeError(`stamp ${stamp} is not a 16-bit millisecond count`);
  }
  return stamp;
}

function fixed(opcode, value, second) {
  const bytes = new Uint8Array(5);
  const view = new DataView(bytes.buffer);
  bytes[0] = opcode;
  view.setInt16(1, value, true);
  view.setInt16(3, second, true);
  return bytes;
}

function stamped(opcode, value, second, stamp) {
  const bytes = new Uint8Array(7);
  bytes.set(fixed(opcode, value, second));
  new DataView(bytes.buffer).setUint16(5, stampField(stamp), true);
  return bytes;
}

// Degrees travel in hundredths.
function hundredths(degrees, what) {
  return int16(Math.round(degrees * 100), what);
}

// One gesture as its packet. Aims, clicks, right clicks, grabs and drops must carry the
// stamp of the moment they happened; scroll and recenter have no use for one and go without.
export function encode(gesture, stamp) {
  switch (gesture.kind) {
    case 'aim':
      return stamped(Opcode.aim, hundredths(gesture.left, 'aim left'), hundredths(gesture.up, 'aim up'), stamp);
    case 'click':
      return stamped(Opcode.click, 0, 0, stamp);
    case 'rightClick':
      return stamped(Opcode.rightClick, 0, 0, stamp);
    case 'grab':
      return stamped(Opcode.grab, gesture.hold ? 1 : 0, 0, stamp);
    case 'scroll':
      return fixed(Opcode.scroll, int16(gesture.pixels, 'scroll'), 0);
    case 'recenter':
      return fixed(Opcode.recenter, 0, 0);
    case 'info':
      return infoPacket(gesture.description);
    default:
      throw new TypeError(`no packet for a gesture of kind ${gesture.kind}`);
  }
}

// The description as one JSON object after the opcode; the packet's end is the text's end.
function infoPacket({ model, os, battery, charging, name }) {
  // The computer drops a description whose battery is not a whole number.
  if (!Number.isInteger(battery)) throw new RangeError(`battery ${battery} is not a whole percentage`);
  const text = new TextEncoder().encode(JSON.stringify({ model, os, battery, charging, name }));
  const bytes = new Uint8Array(1 + text.length);
  bytes[0] = Opcode.info;
  bytes.set(text, 1);
  return bytes;
}

export function opcodeOf(packet) {
  return packet[0];
}

// The signed value in bytes 1-2 (the pixels of a scroll).
export function valueOf(packet) {
  return new DataView(packet.buffer, packet.byteOffset, packet.byteLength).getInt16(1, true);
}
