#!/usr/bin/env python3
"""Golden tables of the mesh tests, computed apart from the engine.

  mesh_golden.py record < description   the object stream of one mesh, in hex
  mesh_golden.py copies < description   positions and normals of instance copies
  mesh_golden.py distinct < description  distinct vertex rows and face classes
  mesh_golden.py skin < description      skinned positions and normals
  mesh_golden.py morph < description     blended Vector3f and Short elements

A description is one item per line, a keyword and its numbers, as the test
prints it from the mesh it built.

record: the stream of a new mesh object, byte for byte as the stream format
gives it (first-use type name and mesh name, component part, the mesh record
and the vertex data, Vector4uc as one little-endian word, Colour as its four
bytes blue, green, red, alpha). The type path is "Mesh" under "Node" unless
a `path` line names another.

copies: the expansion of instance blocks, with numpy in single precision and
numpy's Mersenne Twister seeded as the engine seeds it (0xDEADBEEF), drawing
translation, rotation and scale per copy, x fastest.
"""
import struct
import sys

MESH = 'Serializable.Component.SceneComponent.Node.Mesh'
ELEMENT = {  # value type id: pack format of one element
    3: '<h', 20: '<2h', 21: '<3h', 22: '<4h',
    12: '<f', 35: '<2f', 36: '<3f', 37: '<4f',
    55: '<4B', 34: '<I',
}


def items(text):
    for line in text.splitlines():
        words = line.split()
        if words:
            yield words[0], words[1:]


def record(text):
    d = {'streams': [], 'faces': [], 'indices': [], 'ranges': [], 'morphs': [],
         'ppairs': [], 'npairs': [], 'elements': {}, 'path': MESH}
    for key, v in items(text):
        if key in ('name', 'path'):
            d[key] = v[0]
        elif key == 'stream':
            d['streams'].append(tuple(int(x) for x in v))
        elif key in ('face', 'range'):
            d[key + 's'].append([int(x) for x in v])
        elif key == 'index':
            d['indices'].append(int(v[0]))
        elif key == 'morph':
            target, sources, slots = v[0], v[1], v[2]
            d['morphs'].append((int(target), [int(x) for x in sources.split(',') if x],
                                [int(x) for x in slots.split(',') if x]))
        elif key in ('ppair', 'npair'):
            d[key + 's'].append([int(x) for x in v])
        elif key == 'element':
            s, i = int(v[0]), int(v[1])
            d['elements'][(s, i)] = v[2:]
        else:
            d[key] = [float(x) if '.' in x or 'e' in x else int(x) for x in v]

    out = struct.pack('<I', 1 | 0x80000000)
    out += struct.pack('<I', 1 | 0x80000000) + d['path'].encode() + b'\0'
    out += struct.pack('<ii', 0, 0)  # no connections, no garbage
    out += struct.pack('<I', 2 | 0x80000000) + d['name'].encode() + b'\0'
    out += struct.pack('<?I', bool(d['enabled'][0]), d['time'][0])
    vertices = d['vertices'][0]
    out += struct.pack('<I', vertices)
    out += struct.pack('<i', len(d['streams']))
    for t, dyn, code in d['streams']:
        out += struct.pack('<i?i', t, bool(dyn), code)
    out += struct.pack('<II', d['position'][0], d['normal'][0])
    out += struct.pack('<i', len(d['faces']))
    for f in d['faces']:
        out += struct.pack('<4I', *f)
    out += struct.pack('<i', len(d['indices']))
    for i in d['indices']:
        out += struct.pack('<H', i)
    out += struct.pack('<i', len(d['ranges']))
    for r in d['ranges']:
        out += struct.pack('<i4I', *r)
    out += struct.pack('<i', len(d['morphs']))
    for target, sources, slots in d['morphs']:
        out += struct.pack('<I', target)
        out += struct.pack('<i', len(sources)) + struct.pack('<%dI' % len(sources), *sources)
        out += struct.pack('<i', len(slots)) + struct.pack('<%dI' % len(slots), *slots)
    out += struct.pack('<3I', *d['skin'])
    for pairs in (d['ppairs'], d['npairs']):
        out += struct.pack('<i', len(pairs))
        for p in pairs:
            out += struct.pack('<2I', *p)
    out += struct.pack('<6f', *d['bounds'])
    for s, (t, dyn, _) in enumerate(d['streams']):
        if dyn or t not in ELEMENT:
            continue
        for i in range(vertices):
            values = d['elements'][(s, i)]
            if t == 34:  # four bytes x, y, z, w as one word
                b = [int(x) for x in values]
                out += struct.pack('<I', b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24)
            elif t in (12, 35, 36, 37):
                out += struct.pack(ELEMENT[t], *[float(x) for x in values])
            else:
                out += struct.pack(ELEMENT[t], *[int(x) for x in values])
    print(out.hex())


def rotation(r):
    """Rx(r.x - 1.57) Ry(r.y - 3.142) Rz(r.z) for row vectors, in float32."""
    import numpy as np
    f = np.float32
    ax, ay, az = f(r[0]) - f(1.57), f(r[1]) - f(3.142), f(r[2])
    c, s = np.cos, np.sin
    rx = np.array([[1, 0, 0], [0, c(ax), s(ax)], [0, -s(ax), c(ax)]], dtype=np.float32)
    ry = np.array([[c(ay), 0, -s(ay)], [0, 1, 0], [s(ay), 0, c(ay)]], dtype=np.float32)
    rz = np.array([[c(az), s(az), 0], [-s(az), c(az), 0], [0, 0, 1]], dtype=np.float32)
    return rx @ ry @ rz


def copies(text):
    import numpy as np
    positions, normals, blocks, reference = [], [], [], None
    for key, v in items(text):
        numbers = [float(x) for x in v]
        if key == 'p':
            positions.append(numbers)
        elif key == 'n':
            normals.append(numbers)
        elif key == 'reference':
            reference = np.array(numbers, dtype=np.float32).reshape(2, 3)
        elif key == 'block':
            blocks.append(np.array(numbers, dtype=np.float32))
    positions = np.array(positions, dtype=np.float32).reshape(-1, 3)
    normals = np.array(normals, dtype=np.float32).reshape(-1, 3)

    generator = np.random.MT19937()
    generator._legacy_seeding(0xDEADBEEF)

    def between(lo, hi):
        r = (generator.random_raw(3) % 65535).astype(np.float32)
        return r * ((hi - lo) / np.float32(65535)) + lo

    cell = (reference[1] - reference[0]) * np.float32(1.025)
    margin = np.float32(0.25) * cell[0]
    for b in blocks:
        # bounding min, max; transform (16); translate, rotate, scale min/max; fixed; objects
        lo, hi = b[0:3], b[3:6]
        whole = b[6:22].reshape(4, 4)
        ranges = b[22:40].reshape(6, 3)
        fixed = b[40] != 0
        size = hi - lo
        if fixed:
            counts = [max(int(x), 1) for x in b[41:44]]
            step = size / np.array(counts, dtype=np.float32)
        else:
            q = (size + np.array([margin, 0, 0], dtype=np.float32)) / cell
            counts = [max(int(x), 1) if np.isfinite(x) else 1 for x in q]
            step = cell
        for k in range(counts[2]):
            for j in range(counts[1]):
                for i in range(counts[0]):
                    t = between(ranges[0], ranges[1])
                    r = between(ranges[2], ranges[3])
                    s = between(ranges[4], ranges[5])
                    m = rotation(r) * s[np.newaxis, :]
                    offset = lo + np.array([i, j, k], dtype=np.float32) * step
                    for p in positions:
                        q = p @ m + t + offset
                        q = np.append(q, np.float32(1)) @ whole
                        print('p %.9g %.9g %.9g' % tuple(q[:3]))
                    for n in normals:
                        q = (n @ m) @ whole[:3, :3]
                        q = q / np.sqrt(np.dot(q, q))
                        print('n %.9g %.9g %.9g' % tuple(q))


def distinct(text):
    """Distinct vertex rows (`row` lines: every float of one vertex) and
    distinct faces (`face` lines: nine floats, three corner positions), two
    faces being one when a rotation of corners makes them equal."""
    import numpy as np
    rows = np.array([[float(x) for x in v] for k, v in items(text) if k == 'row'], dtype=np.float32)
    faces = np.array([[float(x) for x in v] for k, v in items(text) if k == 'face'], dtype=np.float32)
    corners = faces.reshape(-1, 3, 3)
    rotations = np.stack([np.roll(corners, -r, axis=1).reshape(-1, 9) for r in range(3)], axis=1)
    # The lexicographically least rotation stands for the face's class.
    order = np.lexsort(rotations.transpose(2, 0, 1)[::-1], axis=-1)
    least = rotations[np.arange(len(rotations)), order[:, 0]]
    print('vertices', len(np.unique(rows, axis=0)))
    print('faces', len(np.unique(least, axis=0)))


def skin(text):
    """Linear blend skinning. `bone` lines: the bind offset and the bone's
    world transform, 16 floats each, row-vector matrices (p' = p M); `palette`:
    the bone of each palette entry; `influences`: how many of the four
    weights count; `vertex`: position, normal, four weights, four palette
    indices. Positions go through offset @ world, normals through its
    inverse transpose without translation; neither is renormalised."""
    import numpy as np
    bones, palette, influences, vertices = [], [], 4, []
    for key, v in items(text):
        if key == 'bone':
            f = np.array([float(x) for x in v], dtype=np.float64)
            bones.append(f[:16].reshape(4, 4) @ f[16:].reshape(4, 4))
        elif key == 'palette':
            palette = [int(x) for x in v]
        elif key == 'influences':
            influences = int(v[0])
        elif key == 'vertex':
            vertices.append([float(x) for x in v])
    matrices = [bones[b] for b in palette]
    normals = [np.linalg.inv(m).T for m in matrices]
    for v in vertices:
        p, n, w, idx = np.array(v[0:3]), np.array(v[3:6]), v[6:10], [int(x) for x in v[10:14]]
        sp, sn = np.zeros(3), np.zeros(3)
        for k in range(influences):
            sp += w[k] * (np.append(p, 1.0) @ matrices[idx[k]])[:3]
            sn += w[k] * (n @ normals[idx[k]][:3, :3])
        print('p %.9g %.9g %.9g' % tuple(sp))
        print('n %.9g %.9g %.9g' % tuple(sn))


def morph(text):
    """Blend shapes. `slots`: how many weights the f and the s channel
    fetch; `weights`:
    the node's weight list (`null` for a null value), missing or null ones
    count 0.0 and so does every source past the slots; `f` lines: the
    Vector3f elements of one vertex, source after source; `s` lines: its
    Short elements. Floats are summed in single precision, Short products
    truncated toward zero before the sum."""
    import numpy as np
    slots, given = {}, []
    for key, v in items(text):
        if key == 'slots':
            slots = {'f': int(v[0]), 's': int(v[1])}
        elif key == 'weights':
            given = v

    def weight(j, kind):
        if j >= slots[kind] or j >= len(given) or given[j] == 'null':
            return np.float32(0)
        return np.float32(given[j])
    for key, v in items(text):
        if key == 'f':
            sources = np.array([float(x) for x in v], dtype=np.float32).reshape(-1, 3)
            total = np.zeros(3, dtype=np.float32)
            for j, s in enumerate(sources):
                total = total + weight(j, 'f') * s
            print('f %.9g %.9g %.9g' % tuple(total))
        elif key == 's':
            total = sum(int(np.trunc(weight(j, 's') * np.float32(int(x)))) for j, x in enumerate(v))
            print('s %d' % total)


if __name__ == '__main__':
    {'record': record, 'copies': copies, 'distinct': distinct, 'skin': skin,
     'morph': morph}[sys.argv[1]](sys.stdin.read())
