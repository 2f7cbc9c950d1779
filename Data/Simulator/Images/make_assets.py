#!/usr/bin/env python3
"""Draws the simulator's camera assets: the two 640 x 480 backgrounds, the traffic light in its
four states and the six vehicles, as 24-bit BMP files (BITMAPINFOHEADER, bottom-up rows).

    python3 make_assets.py [output folder]     (default: the folder of this script)

Plain drawing code, deterministic: running it again gives the same bytes.
"""
import os
import struct
import sys

ROAD = (96, 96, 96)          # asphalt, also the margin colour of the vehicle bitmaps
ROAD_DARK = (84, 84, 86)
VERGE = (70, 118, 52)        # grass beside the road
KERB = (168, 168, 160)
PAVEMENT = (186, 180, 170)
WHITE = (236, 236, 236)
BLACK = (16, 16, 16)

LANE_CENTRE = 515            # the camera draws every vehicle centred on this column
LANE_LEFT = 445              # inner edges of the lane's two solid lines
LANE_RIGHT = 585


class Picture:
    def __init__(self, width, height, colour):
        self.width = width
        self.height = height
        self.rows = [[colour] * width for _ in range(height)]   # row 0 is the top row

    def fill(self, left, top, right, bottom, colour):
        """Fills columns left..right-1 of rows top..bottom-1, clipped to the picture."""
        for y in range(max(top, 0), min(bottom, self.height)):
            row = self.rows[y]
            for x in range(max(left, 0), min(right, self.width)):
                row[x] = colour

    def disc(self, cx, cy, radius, colour):
        for y in range(cy - radius, cy + radius + 1):
            for x in range(cx - radius, cx + radius + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius:
                    self.fill(x, y, x + 1, y + 1, colour)

    def bmp(self):
        stride = (self.width * 3 + 3) // 4 * 4
        pixels = bytearray()
        for y in range(self.height - 1, -1, -1):       # bottom row first
            for (r, g, b) in self.rows[y]:
                pixels += bytes((b, g, r))
            pixels += bytes(stride - self.width * 3)
        header = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
        info = struct.pack('<IiiHHIIiiII', 40, self.width, self.height, 1, 24, 0, len(pixels),
                           2835, 2835, 0, 0)
        return header + info + bytes(pixels)


def road():
    picture = Picture(640, 480, ROAD)
    picture.fill(0, 0, 40, 480, VERGE)
    picture.fill(40, 0, 46, 480, KERB)
    picture.fill(626, 0, 640, 480, VERGE)
    picture.fill(620, 0, 626, 480, KERB)
    # Worn tyre tracks give the asphalt some texture.
    for track in (120, 170, 270, 320, 480, 550):
        picture.fill(track, 0, track + 14, 480, ROAD_DARK)
    # Dashed lines between the left lanes, solid lines around the camera's lane.
    for x in (145, 245, 345):
        for y in range(0, 480, 60):
            picture.fill(x, y, x + 5, y + 32, WHITE)
    picture.fill(LANE_LEFT - 5, 0, LANE_LEFT, 480, WHITE)
    picture.fill(LANE_RIGHT, 0, LANE_RIGHT + 5, 480, WHITE)
    return picture


def street():
    picture = road()
    # Pavement on the left, a zebra crossing and a stop line across the camera's lane.
    picture.fill(0, 0, 46, 480, PAVEMENT)
    for x in range(60, 430, 40):
        picture.fill(x, 330, x + 22, 370, WHITE)
    picture.fill(LANE_LEFT, 312, LANE_RIGHT, 320, WHITE)
    return picture


LIGHT_WIDTH, LIGHT_HEIGHT = 50, 104
LAMPS = {'red': ((30, 19), (200, 24, 24), (58, 20, 20)),
         'amber': ((30, 50), (240, 160, 20), (62, 46, 16)),
         'green': ((30, 81), (30, 200, 60), (18, 54, 24))}


def traffic_light(lit):
    picture = Picture(LIGHT_WIDTH, LIGHT_HEIGHT, ROAD)
    picture.fill(14, 3, 46, 100, BLACK)               # the housing
    picture.fill(4, 40, 14, 60, (60, 60, 60))         # the bracket to the pole
    for name, (centre, on, off) in LAMPS.items():
        picture.disc(centre[0], centre[1], 12, on if name == lit else off)
    return picture


# name, width, height, body colour; the front is the top row, the margins are road colour.
VEHICLES = (('Car1', 80, 120, (200, 30, 30)),
            ('Car2', 85, 126, (30, 70, 200)),
            ('Van1', 96, 160, (230, 230, 225)),
            ('Van2', 97, 168, (230, 200, 40)),
            ('Truck1', 116, 240, (40, 140, 60)),
            ('Truck2', 120, 250, (150, 80, 30)))


def vehicle(width, height, colour):
    picture = Picture(width, height, ROAD)
    margin = 4
    picture.fill(margin, 2, width - margin, height - 2, colour)
    glass = (40, 56, 72)
    # Windscreen near the front, rear window near the back, wheels at the sides.
    picture.fill(margin + 6, height // 6, width - margin - 6, height // 6 + height // 10, glass)
    picture.fill(margin + 8, height - height // 7, width - margin - 8, height - height // 7 + height // 20 + 2, glass)
    for y in (height // 5, height - height // 4):
        picture.fill(0, y, margin, y + height // 8, BLACK)
        picture.fill(width - margin, y, width, y + height // 8, BLACK)
    # Headlights at the front edge.
    picture.fill(margin + 2, 2, margin + 14, 6, (250, 250, 200))
    picture.fill(width - margin - 14, 2, width - margin - 2, 6, (250, 250, 200))
    return picture


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    pictures = {'Road.bmp': road(), 'Street.bmp': street(),
                'TrafficLight.bmp': traffic_light(None),
                'TrafficLightRed.bmp': traffic_light('red'),
                'TrafficLightGreen.bmp': traffic_light('green'),
                'TrafficLightAmber.bmp': traffic_light('amber')}
    for name, width, height, colour in VEHICLES:
        pictures[name + '.bmp'] = vehicle(width, height, colour)
    for name, picture in pictures.items():
        with open(os.path.join(folder, name), 'wb') as out:
            out.write(picture.bmp())


if __name__ == '__main__':
    main()
