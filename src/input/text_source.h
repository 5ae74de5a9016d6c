// A table's text as it becomes there: whole at once (a plain file), or
// growing while another thread decompresses it, so that its first part is
// read while the rest is still being inflated.
#ifndef QUORVEL_TEXT_SOURCE_H
#define QUORVEL_TEXT_SOURCE_H

#include <cstddef>

class text_source {
public:
    struct view {
        const char *data = nullptr;
        size_t size = 0;        // bytes there: data[0, size) stays put until the next wait
        bool whole = false;     // that is all the text (or all there will be, when broken)
        bool broken = false;    // the text ends early: its owner names the fault
        bool replaced = false;  // written again from its start: what was read may differ
    };
    // Waits until more than `have` bytes are there, or no more will come.
    virtual view wait_beyond(size_t have) = 0;

protected:
    ~text_source() = default;
};

// A text there whole from the start.
class whole_text final : public text_source {
public:
    whole_text(const char *data, size_t size) : data_(data), size_(size) {}
    view wait_beyond(size_t) override {
        view v;
        v.data = data_;
        v.size = size_;
        v.whole = true;
        return v;
    }

private:
    const char *data_;
    size_t size_;
};

#endif
