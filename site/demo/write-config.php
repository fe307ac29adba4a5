<?php
/**
 * Configuration of the local demo site, run by scripts/site.
 *
 *   php write-config.php config   writes Debian's /etc/wordpress/config-default.php
 *   php write-config.php sql      prints the SQL that creates the database and its user
 *
 * Paths and the address come from the environment (KIVORA_ROOT,
 * KIVORA_STATE_DIR, KIVORA_DB_SOCKET, KIVORA_SITE_URL, KIVORA_WP_CONFIG);
 * every value is written with var_export, so no path can break the file.
 * The database password and the salts are made once per data folder and
 * kept in <state>/secrets.php (mode 600); nothing here prints them except
 * into the pipe to the database client.
 */

function kivora_env( $name ) {
	$value = getenv( $name );
	if ( false === $value || '' === $value ) {
		fwrite( STDERR, "write-config: $name is not set\n" );
		exit( 2 );
	}
	return $value;
}

$mode   = $argv[1] ?? 'config';
$root   = rtrim( kivora_env( 'KIVORA_ROOT' ), '/' );
$state  = rtrim( kivora_env( 'KIVORA_STATE_DIR' ), '/' );
$socket = kivora_env( 'KIVORA_DB_SOCKET' );
$url    = rtrim( kivora_env( 'KIVORA_SITE_URL' ), '/' );
$target = getenv( 'KIVORA_WP_CONFIG' ) ?: '/etc/wordpress/config-default.php';

const KIVORA_MARKER = 'Written by Kivora scripts/site';

$secrets_file = $state . '/secrets.php';
if ( ! is_file( $secrets_file ) ) {
	$secrets = array( 'db_password' => bin2hex( random_bytes( 18 ) ) );
	foreach ( array( 'AUTH_KEY', 'SECURE_AUTH_KEY', 'LOGGED_IN_KEY', 'NONCE_KEY', 'AUTH_SALT', 'SECURE_AUTH_SALT', 'LOGGED_IN_SALT', 'NONCE_SALT' ) as $salt ) {
		$secrets[ $salt ] = bin2hex( random_bytes( 32 ) );
	}
	$old = umask( 077 );
	file_put_contents( $secrets_file, "<?php\nreturn " . var_export( $secrets, true ) . ";\n" );
	umask( $old );
	chmod( $secrets_file, 0600 );
}
$secrets = require $secrets_file;

if ( 'sql' === $mode ) {
	$password = str_replace( array( '\\', "'" ), array( '\\\\', "\\'" ), $secrets['db_password'] );
	echo "CREATE DATABASE IF NOT EXISTS kivora CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;\n";
	echo "CREATE USER IF NOT EXISTS 'kivora'@'localhost' IDENTIFIED BY '$password';\n";
	echo "GRANT ALL PRIVILEGES ON kivora.* TO 'kivora'@'localhost';\n";
	echo "FLUSH PRIVILEGES;\n";
	exit( 0 );
}

if ( 'config' !== $mode ) {
	fwrite( STDERR, "write-config: unknown mode\n" );
	exit( 2 );
}

// Never overwrite a configuration someone else wrote.
if ( is_file( $target ) && false === strpos( (string) file_get_contents( $target ), KIVORA_MARKER ) ) {
	fwrite( STDERR, "write-config: $target exists and was not written by scripts/site; move it away first\n" );
	exit( 3 );
}

$constants = array(
	'DB_NAME'                    => 'kivora',
	'DB_USER'                    => 'kivora',
	'DB_PASSWORD'                => $secrets['db_password'],
	'DB_HOST'                    => 'localhost:' . $socket,
	'DB_CHARSET'                 => 'utf8mb4',
	'DB_COLLATE'                 => '',
	'WP_HOME'                    => $url,
	'WP_SITEURL'                 => $url,
	// Application passwords need https, or a "local" environment.
	'WP_ENVIRONMENT_TYPE'        => 'local',
	'DISABLE_WP_CRON'            => true,
	// The machine has no outside network; fail fast instead of waiting.
	'WP_HTTP_BLOCK_EXTERNAL'     => true,
	'AUTOMATIC_UPDATER_DISABLED' => true,
	'WP_AUTO_UPDATE_CORE'        => false,
	'WP_DEBUG'                   => false,
	// No plugin or theme is installed, updated or edited from the admin pages.
	'DISALLOW_FILE_MODS'         => true,
	// Two speech syntheses at once: the tests can take both slots.
	'KIVORA_TTS_SLOTS'           => 2,
	'WPMU_PLUGIN_DIR'            => $root . '/site/demo/mu-plugins',
	'KIVORA_DEMO_UPLOADS_DIR'    => $state . '/uploads',
	'KIVORA_TTS_CACHE_DIR'       => $state . '/tts-cache',
);
foreach ( $secrets as $key => $value ) {
	if ( 'db_password' !== $key ) {
		$constants[ $key ] = $value;
	}
}

$php  = "<?php\n";
$php .= '// ' . KIVORA_MARKER . " for the local demo site; rewritten by every `scripts/site up`.\n";
foreach ( $constants as $name => $value ) {
	$php .= 'define( ' . var_export( $name, true ) . ', ' . var_export( $value, true ) . " );\n";
}

$dir = dirname( $target );
if ( ! is_dir( $dir ) && ! mkdir( $dir, 0755, true ) ) {
	fwrite( STDERR, "write-config: cannot create $dir\n" );
	exit( 1 );
}
$tmp = $target . '.tmp-' . getmypid();
$old = umask( 077 );
$ok  = false !== file_put_contents( $tmp, $php );
umask( $old );
if ( ! $ok || ! rename( $tmp, $target ) ) {
	@unlink( $tmp );
	fwrite( STDERR, "write-config: cannot write $target\n" );
	exit( 1 );
}
chmod( $target, 0640 );
