#!/bin/sh
# maven-install.sh FOLDER [MAVEN OPTION...]: puts the wrapping tool and its
# Maven plugin, native-wrapper-<v>.jar and native-wrapper-maven-plugin-<v>.jar
# from FOLDER (a build folder, build/<preset>, or a release archive's
# share/java), into the user's local Maven repository, where a build that
# names the plugin finds both. Both jars are checked against the .sha256
# beside each before either is installed, each then with the pom it carries
# (the tool's lists no ASM: ASM is inside the jar). The MAVEN OPTIONs go to
# each mvn call (-s SETTINGS, -Dmaven.repo.local=REPOSITORY, -o, ...); MAVEN
# names the mvn to run (default: mvn). A missing jar or sum, or a sum that
# differs, is one line naming the file, exit 1; no FOLDER, the usage, exit 2.
set -eu
if [ $# -lt 1 ] || [ ! -d "$1" ]; then
    echo "usage: sh maven-install.sh FOLDER [MAVEN OPTION...] (FOLDER: build/<preset> or a release's share/java, which holds the jars)" >&2
    exit 2
fi
folder=$1
shift
# The version, from the tool's jar there (the folder holds one release's).
version=""
for jar in "$folder"/native-wrapper-[0-9]*.jar; do
    [ -f "$jar" ] && version=${jar##*/native-wrapper-} && version=${version%.jar}
done
if [ -z "$version" ]; then
    echo "maven-install: $folder: no native-wrapper-<version>.jar" >&2
    exit 1
fi
names="native-wrapper-$version.jar native-wrapper-maven-plugin-$version.jar"
# Both checked before either is installed.
for name in $names; do
    jar=$folder/$name
    if [ ! -f "$jar" ] || [ ! -f "$jar.sha256" ]; then
        echo "maven-install: $jar: no such jar, or no $name.sha256 beside it" >&2
        exit 1
    fi
    if ! (cd "$folder" && sha256sum --check --status "$name.sha256"); then
        echo "maven-install: $jar: its SHA-256 is not the one in $name.sha256" >&2
        exit 1
    fi
done
for name in $names; do
    # install-file takes the coordinates and the pom from the jar's own
    # META-INF/maven/.../pom.xml. The version is Debian's too.
    "${MAVEN:-mvn}" --batch-mode --no-transfer-progress "$@" \
        org.apache.maven.plugins:maven-install-plugin:3.1.0:install-file -Dfile="$folder/$name"
done
