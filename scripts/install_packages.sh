# Sourced by the build and test scripts.
# install_packages NAME PACKAGE...: installs Debian packages with apt-get,
# as root or through sudo, after saying so as NAME.
install_packages() {
  local name=$1 sudo=
  shift
  echo "$name: installing $*"
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@"
}
