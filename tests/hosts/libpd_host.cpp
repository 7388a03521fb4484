// A host of Pd on libpd, as an app or a plugin embeds it: it opens each
// patch given in an instance of its own (one patch in the single-instance
// libpd), loading externals from SEARCH_DIR, and processes the instances in
// turns, block by block, or (with --threads) each on a thread of its own,
// until each patch printed the harness's sentinel. Then it prints what each
// instance printed, after a line "#instance N".
//
//   libpd_host [--threads] SEARCH_DIR RATE PATCH...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "z_libpd.h"

namespace {

const char *const SENTINEL = "devuziz-test-done";
// Blocks any patch may take: a harness patch that never ends is a failure.
constexpr int MAX_BLOCKS = 1 << 20;
constexpr int OUTPUTS = 2;

struct instance {
  std::string console;  // everything printed, in the pieces Pd gives
#ifdef PDINSTANCE
  t_pdinstance *pd = nullptr;
#endif
};

// The instance whose print hook fires on this thread.
thread_local instance *printing = nullptr;

void print_hook(const char *s) {
  if (printing) printing->console += s;
}

bool done(const instance &i) {
  return i.console.find(SENTINEL) != std::string::npos;
}

void select(instance &i) {
#ifdef PDINSTANCE
  libpd_set_instance(i.pd);
#endif
  printing = &i;
}

// Processes one block of the selected instance; false once it is done.
bool process_block(instance &i) {
  float in[1] = {0};
  float out[OUTPUTS * 64];
  libpd_process_float(1, in, out);
  return !done(i);
}

// Splits a patch path into the folder and the file libpd_openfile takes.
void open_patch(const char *path) {
  const std::string p = path;
  const size_t slash = p.find_last_of("/\\");
  const std::string dir = slash == std::string::npos ? "." : p.substr(0, slash);
  libpd_openfile(p.substr(slash + 1).c_str(), dir.c_str());
}

}  // namespace

int main(int argc, char **argv) {
  bool threads = argc > 1 && std::strcmp(argv[1], "--threads") == 0;
  if (threads) argc--, argv++;
  if (argc < 4) {
    std::fputs("usage: libpd_host [--threads] SEARCH_DIR RATE PATCH...\n",
               stderr);
    return 2;
  }
  const char *search = argv[1];
  const int rate = std::atoi(argv[2]);
  const int count = argc - 3;
#ifndef PDINSTANCE
  if (count > 1 || threads) {
    std::fputs("libpd_host: one patch only without multi-instance libpd\n",
               stderr);
    return 2;
  }
#endif
  std::vector<instance> instances(count);
  libpd_set_printhook(print_hook);
  libpd_init();
  for (int k = 0; k < count; k++) {
    instance &i = instances[k];
#ifdef PDINSTANCE
    i.pd = k == 0 ? libpd_main_instance() : libpd_new_instance();
    libpd_set_instance(i.pd);
    libpd_set_printhook(print_hook);
#endif
    select(i);
    libpd_add_to_search_path(search);
    libpd_init_audio(0, OUTPUTS, rate);
    open_patch(argv[3 + k]);
  }
  bool finished = true;
  if (threads) {
    std::vector<std::thread> running;
    std::vector<char> ended(count, 0);
    for (int k = 0; k < count; k++)
      running.emplace_back([&, k] {
        select(instances[k]);
        for (int b = 0; b < MAX_BLOCKS; b++)
          if (!process_block(instances[k])) {
            ended[k] = 1;
            break;
          }
      });
    for (auto &t : running) t.join();
    for (char e : ended) finished = finished && e;
  } else {
    for (int b = 0, left = count; left > 0; b++) {
      if (b == MAX_BLOCKS) {
        finished = false;
        break;
      }
      left = 0;
      for (auto &i : instances) {
        if (done(i)) continue;
        select(i);
        if (process_block(i)) left++;
      }
    }
  }
  for (int k = 0; k < count; k++)
    std::printf("#instance %d\n%s", k, instances[k].console.c_str());
  if (!finished) std::fputs("libpd_host: a patch did not finish\n", stderr);
  return finished ? 0 : 1;
}
