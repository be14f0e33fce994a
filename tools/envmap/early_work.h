// Work on a picture's reduction that may begin before its last row has
// come: the thread that reduces tells it each range of rows that becomes
// complete, and it decides what to do with them (the texel sums hand whole
// bands to threads of their own).
#ifndef TOOLS_ENVMAP_EARLY_WORK_H
#define TOOLS_ENVMAP_EARLY_WORK_H

namespace envmap {

class Level;

class EarlyWork {
public:
    virtual ~EarlyWork() = default;
    // Rows [first, end) of level will not change again.
    virtual void rows_complete(const Level &level, int first, int end) = 0;
    // No row comes any more, and the level is about to be handed on or
    // freed: work under way on other threads must end. Called once or more.
    virtual void end() {}
    // No row comes any more and the level is about to be freed: whatever
    // is left to read of it must be read now.
    virtual void finish(const Level &level) {
        static_cast<void>(level);
        end();
    }
};

}  // namespace envmap

#endif
