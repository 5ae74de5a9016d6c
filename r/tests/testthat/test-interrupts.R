# Ctrl-C: a long call in a child R process, sent SIGINT one second in, ends
# at once (the kernels look for interrupts every 20 ms). Each call takes
# seconds on one thread; a file written after it shows whether it finished
# instead.

# Whether the process runs (a zombie, which no one may have reaped yet,
# has ended).
running <- function(pid) {
  stat <- sprintf("/proc/%d/stat", pid)
  if (!file.exists(stat)) return(tools::pskill(pid, 0))
  state <- tryCatch(sub("^.*\\) ([A-Za-z]).*$", "\\1", readLines(stat, warn = FALSE)),
                    error = function(e) "X")
  !state %in% c("Z", "X")
}

run_and_interrupt <- function(call) {
  dir <- tempfile("interrupt")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  files <- file.path(dir, c("call.R", "pid", "finished"))
  writeLines(c(sprintf(".libPaths(%s)", paste(deparse(.libPaths()), collapse = "")),
               "suppressMessages(library(quorvel))",
               sprintf("writeLines(as.character(Sys.getpid()), %s)", deparse(files[2])),
               paste("r <-", call),
               sprintf("writeLines('finished', %s)", deparse(files[3]))), files[1])
  system2(file.path(R.home("bin"), "Rscript"), files[1], wait = FALSE, stdout = FALSE,
          stderr = FALSE)
  deadline <- Sys.time() + 60
  while (!file.exists(files[2]) && Sys.time() < deadline) Sys.sleep(0.02)
  Sys.sleep(0.2)  # (the pid written in full)
  pid <- as.integer(readLines(files[2]))
  Sys.sleep(1)
  start <- Sys.time()
  tools::pskill(pid, tools::SIGINT)
  while (running(pid) && Sys.time() < start + 20) Sys.sleep(0.005)
  list(seconds = as.numeric(Sys.time() - start, units = "secs"),
       finished = file.exists(files[3]))
}

test_that("interval() and a table with significance answer Ctrl-C at once", {
  skip_on_os("windows")
  calls <- c("interval(1e6:3e6, 0.05, 1, 1)",
             "quorvel_table(1e6:4e6, 1e6:4e6, significance = 0.05, threads = 1)")
  for (call in calls) {
    r <- run_and_interrupt(call)
    expect_false(r$finished, label = call)
    expect_lt(r$seconds, 0.5, label = call)
  }
})
