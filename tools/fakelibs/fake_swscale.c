/* A library that looks like libswscale from the outside. Never called beyond the version. */
unsigned swscale_version(void) {
    return 5u << 16;
}

#ifdef FAKE_SWSCALE_COMPLETE
void* sws_alloc_context(void) {
    return 0;
}
void sws_freeContext(void* c) {
    (void)c;
}
const void* sws_get_class(void) {
    return 0;
}
void* sws_getCachedContext(void) {
    return 0;
}
void* sws_getContext(void) {
    return 0;
}
int sws_init_context(void) {
    return -1;
}
int sws_scale(void) {
    return -1;
}
#endif
