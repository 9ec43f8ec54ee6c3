// The phone's orientation from the Generic Sensor API, in the screen's frame, so that the
// top edge of the page points in either orientation. A relative sensor (gyroscope and
// accelerometer) is used rather than an absolute one: the compass near a desk's metal
// and cables would pull the aim about.

const READINGS_PER_SECOND = 60;

const SENSOR_PROBLEMS = {
  NotAllowedError: 'The browser does not let this page read the motion sensors: allow "Motion sensors" ' +
    "in this site's settings, then reload.",
  NotReadableError: 'This device has no gyroscope that the browser can read, so it cannot aim.',
  SecurityError: 'The motion sensors are blocked for this page (a permissions policy of its host).',
};

export function sensorProblem(error) {
  return SENSOR_PROBLEMS[error?.name] ?? `The motion sensor failed: ${error?.message ?? error}`;
}

// onReading(quaternion [x, y, z, w], ms of the page's clock); onError(message). Returns a
// function that stops the sensor.
export function startOrientation(onReading, onError) {
  let sensor;
  try {
    sensor = new RelativeOrientationSensor({ frequency: READINGS_PER_SECOND, referenceFrame: 'screen' });
  } catch (error) {
    onError(sensorProblem(error));
    return () => {};
  }
  sensor.addEventListener('reading', () => onReading(sensor.quaternion, performance.now()));
  sensor.addEventListener('error', (event) => onError(sensorProblem(event.error)));
  sensor.start();
  return () => sensor.stop();
}
