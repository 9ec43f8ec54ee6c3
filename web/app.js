// The page's wiring: the link, the sensor and the buttons, and what the page shows.

import { aimStream } from './aim_stream.js';
import { describe } from './description.js';
import { velmoraLink } from './link.js';
import { startOrientation } from './orientation.js';
import { Opcode, encode, opcodeOf } from './packets.js';
import { bindScrollStrip } from './scroll_strip.js';
import { stampAt } from './stamp_clock.js';
import { missingSupport } from './support.js';
import { packetWriter } from './writer.js';

const TICK_MS = 50;

const element = (id) => document.getElementById(id);
const ui = {
  panel: document.querySelector('.panel'),
  dot: element('dot'),
  status: element('status'),
  note: element('note'),
  problem: element('problem'),
  connect: element('connect'),
  centre: element('centre'),
  click: element('click'),
  rightClick: element('right-click'),
  grab: element('grab'),
  scroll: element('scroll'),
  across: element('across'),
  updown: element('updown'),
  rate: element('rate'),
};

const STATUS = {
  idle: () => 'Not connected',
  choosing: () => 'Choose your computer…',
  connecting: (name) => `Connecting to ${name}…`,
  connected: (name) => `Connected to ${name}`,
  lost: () => 'Link lost',
};

function showProblem(text) {
  ui.problem.textContent = text;
  ui.problem.hidden = text === '';
}

// As the panel's card shows them: across positive to the right, one decimal, signed.
const degrees = (value) => `${value < 0 ? '' : '+'}${value.toFixed(1)}°`;

function main() {
  const missing = missingSupport(window);
  if (missing.length > 0) {
    showProblem(missing.join(' '));
    ui.connect.disabled = true;
    return;
  }

  let linkState = 'idle';
  let stopSensor = null;
  let ticker = null;
  let wakeLock = null;
  let holding = false;
  let aimsWritten = 0;
  let rateSince = 0;

  const link = velmoraLink(navigator.bluetooth, onLinkChange);
  // The rate shown is that of the aims written to the link, which the panel's card counts.
  const write = (packet) => {
    if (opcodeOf(packet) === Opcode.aim) aimsWritten += 1;
    return link.write(packet);
  };
  const writer = packetWriter(write, (error) => {
    if (linkState === 'connected') ui.note.textContent = `A write failed: ${error.message}`;
  });
  const stream = aimStream((packet) => writer.send(packet));
  const details = gatherDetails(() => sendDescription());

  function send(gesture, ms) {
    if (linkState === 'connected') writer.send(encode(gesture, ms === undefined ? undefined : stampAt(ms)));
  }

  async function sendDescription() {
    const { hints, battery } = await details;
    const charge = battery === null ? null : { level: battery.level, charging: battery.charging };
    send({ kind: 'info', description: describe(hints, charge) });
  }

  function onLinkChange({ state, name, note }) {
    linkState = state;
    ui.panel.dataset.state = state;
    ui.dot.dataset.state = state;
    ui.status.textContent = STATUS[state](name);
    ui.note.textContent = note;
    const live = state === 'connected';
    for (const control of [ui.centre, ui.click, ui.rightClick, ui.grab]) control.disabled = !live;
    ui.scroll.setAttribute('aria-disabled', String(!live));
    ui.connect.disabled = state === 'choosing';
    ui.connect.textContent = state === 'idle' || state === 'choosing' ? 'Connect' : 'Disconnect';
    ui.connect.dataset.action = state === 'idle' || state === 'choosing' ? 'connect' : 'disconnect';
    if (live) {
      sendDescription();
      startStreaming();
    } else {
      stopStreaming();
      writer.clear();
    }
  }

  function onReading(quaternion, ms) {
    const aim = stream.reading(quaternion, ms);
    ui.across.textContent = degrees(-aim.left);
    ui.updown.textContent = degrees(aim.up);
  }

  function tick() {
    const ms = performance.now();
    stream.tick(ms);
    if (ms - rateSince >= 1000) {
      ui.rate.textContent = `${aimsWritten} Hz`;
      aimsWritten = 0;
      rateSince = ms;
    }
  }

  function startStreaming() {
    if (stopSensor !== null || document.hidden || linkState !== 'connected') return;
    showProblem('');
    stopSensor = startOrientation(onReading, showProblem);
    aimsWritten = 0;
    rateSince = performance.now();
    ticker = setInterval(tick, TICK_MS);
    navigator.wakeLock?.request('screen').then((lock) => { wakeLock = lock; }, () => {});
  }

  // The computer's watchdog does the rest: after 0.3 s without aims it releases a drag,
  // after 1.5 s it calls the watch lost.
  function stopStreaming() {
    grabOff(performance.now());
    stopSensor?.();
    stopSensor = null;
    clearInterval(ticker);
    ticker = null;
    stream.stop();
    wakeLock?.release().catch(() => {});
    wakeLock = null;
    for (const figure of [ui.across, ui.updown, ui.rate]) figure.textContent = '–';
  }

  function grabOn(ms) {
    if (holding || linkState !== 'connected') return;
    holding = true;
    ui.grab.classList.add('pressed');
    send({ kind: 'grab', hold: true }, ms);
  }

  function grabOff(ms) {
    if (!holding) return;
    holding = false;
    ui.grab.classList.remove('pressed');
    send({ kind: 'grab', hold: false }, ms);
  }

  // A press counts when the finger lands (dated by the event), or at a keyboard's click.
  function onPress(button, action) {
    button.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) return;
      event.preventDefault();
      action(event.timeStamp);
    });
    button.addEventListener('click', (event) => {
      if (event.detail === 0) action(performance.now());
    });
    button.addEventListener('contextmenu', (event) => event.preventDefault());
  }

  onPress(ui.click, (ms) => send({ kind: 'click' }, ms));
  onPress(ui.rightClick, (ms) => send({ kind: 'rightClick' }, ms));
  ui.grab.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    ui.grab.setPointerCapture(event.pointerId);
    grabOn(event.timeStamp);
  });
  for (const type of ['pointerup', 'pointercancel']) {
    ui.grab.addEventListener(type, (event) => grabOff(event.timeStamp));
  }
  ui.grab.addEventListener('contextmenu', (event) => event.preventDefault());
  ui.grab.addEventListener('keydown', (event) => {
    if ((event.key === ' ' || event.key === 'Enter') && !event.repeat) grabOn(event.timeStamp);
  });
  ui.grab.addEventListener('keyup', (event) => {
    if (event.key === ' ' || event.key === 'Enter') grabOff(event.timeStamp);
  });
  bindScrollStrip(ui.scroll, (pixels) => send({ kind: 'scroll', pixels }));
  onPress(ui.centre, () => {
    if (linkState === 'connected') stream.centre();
  });
  ui.connect.addEventListener('click', () => {
    if (linkState === 'idle') link.connect();
    else link.disconnect();
  });
  screen.orientation?.addEventListener('change', () => stream.centreOnNextReading());
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) stopStreaming();
    else startStreaming();
  });
}

// The browser's client hints and battery, for the description; onBattery hears changes.
async function gatherDetails(onBattery) {
  let hints = {};
  try {
    hints = (await navigator.userAgentData?.getHighEntropyValues(['model', 'platformVersion'])) ?? {};
  } catch {
    // No hints: the description then names no phone.
  }
  let battery = null;
  try {
    battery = (await navigator.getBattery?.()) ?? null;
  } catch {
    // No battery reading: the description says -1, which the panel shows as none.
  }
  battery?.addEventListener('levelchange', onBattery);
  battery?.addEventListener('chargingchange', onBattery);
  return { hints, battery };
}

main();
