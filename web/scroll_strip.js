// The scroll strip: dragging a finger along it scrolls like dragging the page itself, so
// a drag downward scrolls up (the computer's positive direction).

export const SCROLL_PIXELS_PER_CSS_PIXEL = 2;

// Turns drags in CSS pixels into whole scroll pixels, carrying what is too small to send.
export function scrollCarry(gain = SCROLL_PIXELS_PER_CSS_PIXEL) {
  let carried = 0;
  return (dragDown) => {
    const total = carried + dragDown * gain;
    const whole = Math.trunc(total) || 0;
    carried = total - whole;
    return whole;
  };
}

// onScroll(pixels) hears each nonzero step of a drag on the element.
export function bindScrollStrip(element, onScroll) {
  let lastY = null;
  let carry = scrollCarry();
  element.addEventListener('pointerdown', (event) => {
    element.setPointerCapture(event.pointerId);
    lastY = event.clientY;
    carry = scrollCarry();
    element.classList.add('pressed');
  });
  element.addEventListener('pointermove', (event) => {
    if (lastY === null) return;
    const pixels = carry(event.clientY - lastY);
    lastY = event.clientY;
    if (pixels !== 0) onScroll(pixels);
  });
  const end = () => {
    lastY = null;
    element.classList.remove('pressed');
  };
  element.addEventListener('pointerup', end);
  element.addEventListener('pointercancel', end);
}
