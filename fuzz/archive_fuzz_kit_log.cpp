// The one kit function the file layer calls, for the fuzz programs that build it without the kit.
void kitLog(const char*, ...) {}
