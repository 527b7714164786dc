#pragma once

// The offscreen platform that widget tests run on has no window masks and no stacking order, and says so on
// every call. While alive, those notes are dropped; every other message passes as before.
class QuietPlatform final
{
public:
    QuietPlatform();
    ~QuietPlatform();
    QuietPlatform(const QuietPlatform&) = delete;
    QuietPlatform& operator=(const QuietPlatform&) = delete;
};
