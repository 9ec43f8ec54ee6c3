"""Where an aim lands on the main display at speed 1: the plane at the distance that puts
25 degrees on a side edge."""

import math

from harness.display import HEIGHT, WIDTH

REFERENCE_HALF_ANGLE = 25.0  # degrees
LIMIT = 80.0  # degrees


def projected(left, up):
    theta = math.radians(max(-LIMIT, min(LIMIT, -left)))
    phi = math.radians(max(-LIMIT, min(LIMIT, up)))
    d = (WIDTH / 2) / math.tan(math.radians(REFERENCE_HALF_ANGLE))
    return WIDTH / 2 + d * math.tan(theta), HEIGHT / 2 - d * math.tan(phi) / math.cos(theta)


def on_screen(point):
    """The point as the program posts it: limited to the display's pixels."""
    return max(0.0, min(WIDTH - 1.0, point[0])), max(0.0, min(HEIGHT - 1.0, point[1]))


def distance(a, b):
    return math.hypot(a[0] - b[0], a[1] - b[1])
