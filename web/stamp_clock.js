// Stamps date each gesture on the page's own clock: whole milliseconds modulo 65536, as
// the watch stamps on its clock. The computer follows the wrap, so only steps count.

const STAMP_MODULUS = 65536;

// The stamp of a moment given in milliseconds of the page's clock (performance.now(), or
// an event's timeStamp, which uses the same origin).
export function stampAt(ms) {
  if (!Number.isFinite(ms)) throw new RangeError(`${ms} is not a moment`);
  return ((Math.floor(ms) % STAMP_MODULUS) + STAMP_MODULUS) % STAMP_MODULUS;
}

// A clock that reads stamps; tests pass a virtual time source.
export function stampClock(readMs = () => performance.now()) {
  return () => stampAt(readMs());
}
