"""Object-stream writer shared by the seed scripts: pooled texts, object
references, new-object headers and the parts every scene component and node
begins with, byte for byte as the engine reads them."""
import struct

IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]


class StreamWriter:
    def __init__(self):
        self.out = b''
        self.texts = {}
        self.objects = 0

    def text(self, t):
        if t is None:
            self.out += struct.pack('<i', 0)
        elif t in self.texts:
            self.out += struct.pack('<I', self.texts[t])
        else:
            n = len(self.texts) + 1
            self.texts[t] = n
            self.out += struct.pack('<I', n | 0x80000000) + t.encode() + b'\0'

    def ref(self, n):
        self.out += struct.pack('<I', n)

    def begin(self, type_name):
        """Opens the definition of a new object of a full type name; returns its id."""
        self.objects += 1
        self.out += struct.pack('<I', self.objects | 0x80000000)
        self.text(type_name)
        return self.objects

    def component_part(self, name):
        # no connections, no garbage; name, enabled, animation time
        self.out += struct.pack('<ii', 0, 0)
        self.text(name)
        self.out += struct.pack('<?I', True, 0xFFFFFFFF)

    def node_part(self, name, move=0.0, scale=1.0):
        """A node's part: flags, a transform (scaled, moved along x), unit
        bounds, no children, no parent."""
        self.component_part(name)
        self.out += struct.pack('<I', 0)
        m = list(IDENTITY)
        m[0] = m[5] = m[10] = scale
        m[12] = move
        self.out += struct.pack('<16f', *m) + struct.pack('<6f', -1, -1, -1, 1, 1, 1)
        self.out += struct.pack('<i', 0)
        self.ref(0)
