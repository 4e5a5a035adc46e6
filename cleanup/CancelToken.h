// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <atomic>
#include <memory>

// Tells long work that it is no longer wanted (the window went, the program is quitting, a newer
// measuring pass began). Copies share one flag; the work asks between entries and stops as soon
// as it can, leaving everything it has not reached as it was.
class CancelToken {
public:
    bool cancelled() const { return flag_->load(std::memory_order_relaxed); }
    void cancel() const { flag_->store(true, std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic<bool>> flag_ = std::make_shared<std::atomic<bool>>(false);
};
