"""Object-stream writer shared by the seed scripts: pooled texts, object
references and new-object headers, byte for byte as the engine reads them."""
import struct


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
