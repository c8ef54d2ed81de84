#!/usr/bin/env python3
"""Prints a Standard MIDI File as an independent reader (mido) sees it, one event a line:
    header <type> <ticks_per_beat> <tracks>
    track <index> <name>
    <track> <absolute tick> msg <hex bytes>
    <track> <absolute tick> marker|text|tempo <value>
"""
import sys

import mido

f = mido.MidiFile(sys.argv[1])
print("header", f.type, f.ticks_per_beat, len(f.tracks))
for index, track in enumerate(f.tracks):
    print("track", index, track.name)
    tick = 0
    for message in track:
        tick += message.time
        if message.is_meta:
            if message.type in ("marker", "text"):
                print(index, tick, message.type, message.text)
            elif message.type == "set_tempo":
                print(index, tick, "tempo", message.tempo)
        elif message.type == "sysex":
            print(index, tick, "escape", " ".join("%02x" % b for b in message.data))
        else:
            print(index, tick, "msg", " ".join("%02x" % b for b in message.bytes()))
