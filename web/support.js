// What keeps this browser from playing the watch, said so that its user knows where to go.

export const NOT_SECURE =
  'Bluetooth is open only to pages served over HTTPS or from localhost: open this page at an https:// address.';
export const NO_BLUETOOTH =
  'This browser cannot reach Bluetooth from a web page. Use Chrome or Samsung Internet on an Android phone ' +
  '(Android 6 or later); on a Linux desktop, Chromium started with --enable-features=WebBluetooth. ' +
  'Safari, Firefox and every browser on an iPhone or iPad cannot.';
export const NO_SENSOR =
  'This browser gives web pages no orientation sensor, so the phone cannot aim. ' +
  'Chrome and Samsung Internet on Android have one.';

// The messages for what the given window lacks, most basic first; none when it has all.
export function missingSupport(scope) {
  if (!scope.isSecureContext) return [NOT_SECURE];
  const missing = [];
  if (!scope.navigator?.bluetooth) missing.push(NO_BLUETOOTH);
  if (typeof scope.RelativeOrientationSensor !== 'function') missing.push(NO_SENSOR);
  return missing;
}
