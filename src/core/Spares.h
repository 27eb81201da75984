#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// Objects that a batch's tasks hand on to one another, so that no more of them are made than
// threads work at once (each holds scratch memory worth keeping).
template <typename T> class Spares final {
public:
    // One handed back earlier, else make()'s.
    template <typename Make> std::unique_ptr<T> Take(const Make& make) {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_spare.empty()) {
                std::unique_ptr<T> spare = std::move(m_spare.back());
                m_spare.pop_back();
                return spare;
            }
        }
        return make();
    }
    // May throw std::bad_alloc, as Take's make() may.
    void Give(std::unique_ptr<T> spare) {
        const std::lock_guard lock(m_mutex);
        m_spare.push_back(std::move(spare));
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<T>> m_spare;
};
