#!/usr/bin/env python3
"""Writes the seeds of movies whose tables claim more than the file holds,
made from the seeds mpeg4.mp4 and fragmented.mp4. Each claim would have
FFmpeg ask for hundreds of megabytes or more for a file of about a
kilobyte; the movie player refuses each before FFmpeg reads it. Also the
two movies with a compressed header (cmov): one whole, which plays, and
one whose compressed tables claim too much.

  fuzz/movie/make_claims.py fuzz/movie/corpus
"""
import os
import struct
import sys
import zlib

CONTAINERS = {b'moov', b'trak', b'mdia', b'minf', b'stbl', b'edts', b'udta', b'dinf', b'moof', b'traf', b'mvex',
              b'cmov'}


class Box:
    def __init__(self, kind, body=b'', children=None):
        self.kind, self.body, self.children = kind, body, children

    def bytes(self):
        if self.children is None:
            payload = self.body
        else:
            payload = self.body + b''.join(c.bytes() for c in self.children)
        return struct.pack('>I4s', 8 + len(payload), self.kind) + payload

    def find(self, kind):
        """The first box of that kind at or below this one."""
        if self.kind == kind:
            return self
        for child in self.children or []:
            found = child.find(kind)
            if found:
                return found
        return None


def parse(data, at=0, end=None):
    end = len(data) if end is None else end
    boxes = []
    while at + 8 <= end:
        size, kind = struct.unpack('>I4s', data[at:at + 8])
        if size < 8:
            break
        body = data[at + 8:at + size]
        if kind in CONTAINERS:
            boxes.append(Box(kind, b'', parse(data, at + 8, at + size)))
        elif kind == b'stsd':
            # version and flags, the count, then the descriptions as boxes
            boxes.append(Box(kind, body[:8], parse(data, at + 16, at + size)))
        else:
            boxes.append(Box(kind, body))
        at += size
    return boxes


def root(boxes):
    return Box(b'root', b'', boxes)


def write(folder, name, boxes):
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(b''.join(b.bytes() for b in boxes))


def patched(boxes, kind, offset, fmt, *values):
    """The box's body with values packed at the offset."""
    box = root(boxes).find(kind)
    body = bytearray(box.body)
    struct.pack_into(fmt, body, offset, *values)
    box.body = bytes(body)


def main(folder):
    plain = open(os.path.join(folder, 'mpeg4.mp4'), 'rb').read()
    fragmented = open(os.path.join(folder, 'fragmented.mp4'), 'rb').read()

    def claim(name, change, source=plain):
        boxes = parse(source)
        change(boxes)
        write(folder, name, boxes)

    # 2^27 chunk offsets, 8 bytes each in memory: 1 GiB.
    claim('stco_1gib.mp4', lambda b: patched(b, b'stco', 4, '>I', 1 << 27))
    # 2^28 sync samples: 1 GiB.
    claim('stss_1gib.mp4', lambda b: patched(b, b'stss', 4, '>I', 1 << 28))
    # 2^25 samples of one byte each, with no table: an index of 768 MiB.
    claim('stsz_one_size_768mib.mp4', lambda b: patched(b, b'stsz', 4, '>II', 1, 1 << 25))
    # The sound track of ima4_sound.mov laid out as early QuickTime wrote
    # compressed sound: a time unit and a byte of size per sample (of which
    # 64 pack into 34 bytes), read chunk by chunk. Whole, it plays; with
    # eight chunks (all at the first one's place) that claim 2^31 - 1024
    # samples each it would need an index entry for each 1024 of them,
    # 48 MiB a chunk.
    sound = open(os.path.join(folder, 'ima4_sound.mov'), 'rb').read()
    def sound_chunks(b, per_chunk=None):
        tracks = [t for t in root(b).find(b'moov').children if t.kind == b'trak']
        track = tracks[1]
        packets = struct.unpack_from('>I', track.find(b'stsz').body, 8)[0]
        track.find(b'stts').body = struct.pack('>IIII', 0, 1, packets * 64, 1)
        track.find(b'stsz').body = struct.pack('>III', 0, 1, packets * 64)
        stsc = track.find(b'stsc')
        body = bytearray(stsc.body)
        for i in range(struct.unpack_from('>I', body, 4)[0]):
            count = struct.unpack_from('>I', body, 12 + 12 * i)[0]
            struct.pack_into('>I', body, 12 + 12 * i, per_chunk or count * 64)
        stsc.body = bytes(body)
        if per_chunk:
            stco = track.find(b'stco')
            first = struct.unpack_from('>I', stco.body, 8)[0]
            stco.body = struct.pack('>II', 0, 8) + struct.pack('>I', first) * 8
    claim('ima4_chunks.mov', sound_chunks, sound)
    claim('stsc_sound_384mib.mov', lambda b: sound_chunks(b, 0x7FFFFC00), sound)
    # A run of chunks that starts past the one chunk there is.
    claim('stsc_past_the_chunks.mp4', lambda b: patched(b, b'stsc', 8, '>I', 5))

    # A chunk-offset table where a demuxer still finds one: in the track's
    # user data, and among the boxes after a sample description's fields.
    def in_user_data(b):
        root(b).find(b'trak').children.insert(1, Box(b'udta', b'', [Box(b'stco', struct.pack('>II', 0, 1 << 27))]))
    claim('stco_in_user_data.mp4', in_user_data)

    def in_description(b):
        entry = root(b).find(b'stsd').children[0]
        entry.body += Box(b'stco', struct.pack('>II', 0, 1 << 27)).bytes()
    claim('stco_in_description.mp4', in_description)

    # Metadata keys: QuickTime metadata with 2^27 of them, 1 GiB.
    def keys(b):
        handler = struct.pack('>I4s4s12sB', 0, b'mhlr', b'mdta', b'', 0)
        meta = Box(b'meta', b'', [Box(b'hdlr', handler), Box(b'keys', struct.pack('>II', 0, 1 << 27))])
        root(b).find(b'moov').children.append(meta)
    claim('keys_1gib.mp4', keys)

    # A fragment run of 2^25 samples, each with its size: an index of
    # 768 MiB.
    claim('trun_768mib.mp4', lambda b: patched(b, b'trun', 4, '>I', 1 << 25), fragmented)

    # Compressed movie headers: the whole header, which plays; one that
    # claims to expand to 1 GiB; one whose sample sizes claim 2^26 samples.
    def compressed(b, expanded=None, inner=None):
        moov = root(b).find(b'moov')
        header = Box(b'moov', b'', moov.children)
        if inner:
            inner([header])
        packed = zlib.compress(header.bytes())
        size = len(header.bytes()) if expanded is None else expanded
        moov.children = [Box(b'cmov', b'', [Box(b'dcom', b'zlib'), Box(b'cmvd', struct.pack('>I', size) + packed)])]
    claim('cmov.mov', compressed)
    claim('cmov_1gib.mov', lambda b: compressed(b, expanded=1 << 30))

    def stz2(boxes):
        stsz = root(boxes).find(b'stsz')
        stsz.kind = b'stz2'
        stsz.body = struct.pack('>I3xBI', 0, 4, 1 << 26) + stsz.body[12:]
    claim('cmov_stz2_256mib.mov', lambda b: compressed(b, inner=stz2))

    # The decoder's own configuration in a stream descriptor (esds) that
    # declares 2^28 - 1 bytes: FFmpeg allocates them, 256 MiB, before it
    # finds that the file does not hold them.
    def decoder_config(b):
        entry = root(b).find(b'stsd').children[0]
        body = bytearray(entry.body)
        at = body.index(b'esds') + 8  # past the type, version and flags
        lengths = []
        while len(lengths) < 3:
            tag = body[at]
            at += 1
            length_at = at
            while body[at] & 0x80:
                at += 1
            at += 1
            lengths.append((tag, length_at, at - length_at))
            # the stream descriptor's identity and flags, the decoder
            # configuration's fields; the decoder's own configuration is last
            at += {3: 3, 4: 13}.get(tag, 0)
        tag, length_at, width = lengths[2]
        assert tag == 5 and width == 4
        body[length_at:length_at + 4] = b'\xff\xff\xff\x7f'
        entry.body = bytes(body)
    claim('esds_256mib.mp4', decoder_config)

    # The same in the shape a fuzzer found it: the sample descriptions
    # straight under the track, and a movie box whose size runs past the end
    # of the file.
    def esds_in_track(b):
        decoder_config(b)
        track = root(b).find(b'trak')
        stbl = root(b).find(b'stbl')
        stsd = stbl.find(b'stsd')
        stbl.children.remove(stsd)
        track.children.insert(1, stsd)
        moov = root(b).find(b'moov')
        moov.bytes = lambda: struct.pack('>I4s', 1 << 20, b'moov') + b''.join(c.bytes() for c in moov.children)
    claim('esds_in_track_past_the_end.mp4', esds_in_track)

    # A sample description that declares 2^28 bytes more than its box: the
    # demuxer reads the boxes after its fields up to that size, on into the
    # tables that follow.
    def description_past(b):
        entry = root(b).find(b'stsd').children[0]
        entry.bytes = lambda: struct.pack('>I4s', 8 + len(entry.body) + (1 << 28), entry.kind) + entry.body
    claim('description_past_its_box.mp4', description_past)


if __name__ == '__main__':
    main(sys.argv[1])
