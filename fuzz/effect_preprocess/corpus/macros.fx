#define MUL(a, b) ((a) * (b))
#define CAT(a, b) a##b
#define STR(x) #x
float CAT(col, our) = MUL(N + 1, 2);
string s = STR(hello);
#if defined(RELEASE) && N > 4
big
#elif NUM_CLIP_PLANES
clips
#else
other
#endif
