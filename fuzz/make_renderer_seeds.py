#!/usr/bin/env python3
"""Writes the renderer fuzzer's seed corpus (fuzz/renderer_seeds).

Each seed is the terminal byte (its type, 0x08 for a taller one), then
operations, an opcode byte each: 0 text (column, row, attribute, length,
bytes), 1 blank rows (row, count, attribute), 2 rows moved (top, bottom,
distance + 4, attribute), 3 a bell, 4 a frame shown (settle).  A seed
draws a record screen whose name takes one to four rows, for each type.
"""
import os
import random

out = os.path.join(os.path.dirname(__file__), "renderer_seeds")
def text(col,row,attr,s): return bytes([0,col-1,row-1,attr,len(s)])+s
def blanks(row,count,attr): return bytes([1,row-1,count,attr])
def move(top,bottom,by,attr): return bytes([2,top-1,bottom-1,by+4,attr])
def present(settle): return bytes([4,1 if settle else 0])
def status(rnd, name_rows):
    b=b''
    b+=text(1,1,0x0B,b'TITLE v1.0')+text(1,2,0x07,b'\xc4'*79)
    for r in range(name_rows):
        b+=blanks(3+r,0,0x1E)+text(1,3+r,0x1E,bytes(rnd.randrange(33,127) for _ in range(80 if r<name_rows-1 else 30)))
    below=3+name_rows
    for k,l in enumerate([b'Voice Phone      : ',b'Data Phone       : ',b'Percent Complete : ']):
        b+=blanks(below+k,0,0x1E)+text(1,below+k,0x1F,l)+text(20,below+k,0x1E,bytes(rnd.randrange(48,58) for _ in range(10)))
    b+=text(1,below+3,0x07,b'\xc4'*79)+text(1,below+4,0x0C,b'[Voice number formatted to 555-123-4567]')
    return b
for t in range(6):
    for taller in (0,8):
        rnd=random.Random(t*16+taller)
        b=bytes([t|taller])+status(rnd,1)+present(True)
        for n in (3,2,4,1):
            b+=move(4,20,n-1 if n>1 else -1,0x07)+status(rnd,n)+present(True)
        b+=bytes([3])+present(False)
        name=['xterm','tmux','screen','linux','vt100','none'][t]+('-taller' if taller else '')
        open(os.path.join(out,'names-of-several-rows-'+name),'wb').write(b)
