// From the phone's orientation to the two aim angles the watch sends. The phone points
// with the top edge of its screen, like a remote: the aim is where that axis points,
// rotated out of the sensor's frame, so turning the phone about the axis changes nothing
// and no Euler angle (degenerate near a vertical pitch) is involved.

const DEGREES = 180 / Math.PI;

// The unit vector of the screen's up axis (0, 1, 0) in the sensor's world frame (z up),
// for a quaternion [x, y, z, w] that turns the screen's frame into the world's.
export function pointingDirection(quaternion) {
  const [qx, qy, qz, qw] = quaternion;
  const norm = Math.hypot(qx, qy, qz, qw);
  if (!(norm > 0)) throw new RangeError('a zero quaternion is no orientation');
  const [x, y, z, w] = [qx / norm, qy / norm, qz / norm, qw / norm];
  return [2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)];
}

// Where the phone pointed when the user said "this is the centre": a heading about the
// vertical and an elevation above the horizon, in radians.
export function referenceOf(quaternion) {
  const [x, y, z] = pointingDirection(quaternion);
  return { heading: Math.atan2(y, x), elevation: Math.asin(Math.max(-1, Math.min(1, z))) };
}

// The aim in degrees from the reference: left of it and above it are positive. The
// pointing direction is turned by the reference's heading and then tilted by its
// elevation, so the reference itself comes out as (0, 0) however high it was.
export function aimOf(quaternion, reference) {
  const [x, y, z] = pointingDirection(quaternion);
  const turnCos = Math.cos(reference.heading);
  const turnSin = Math.sin(reference.heading);
  const ahead = x * turnCos + y * turnSin;
  const aside = -x * turnSin + y * turnCos;
  const tiltCos = Math.cos(reference.elevation);
  const tiltSin = Math.sin(reference.elevation);
  const level = ahead * tiltCos + z * tiltSin;
  const rise = -ahead * tiltSin + z * tiltCos;
  return {
    left: Math.atan2(aside, level) * DEGREES,
    up: Math.asin(Math.max(-1, Math.min(1, rise))) * DEGREES,
  };
}
