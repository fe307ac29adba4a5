<?php
/**
 * Arabic speech of a short text for the reader's radio:
 *   GET /wp-admin/admin-ajax.php?action=kivora_tts&v=<voice>&t=<text>
 * answers audio/mpeg (MP3, about 4 kB a second of speech), or audio/wav
 * (about 44 kB a second) on a server without the lame encoder. Open to
 * everyone, signed in or not.
 *
 * Speech comes from espeak-ng and is encoded by lame, each started without a
 * shell from an argument list; the text goes in on espeak-ng's standard
 * input, so no text can become an option or a command. Each (voice, text)
 * pair is spoken once and then served from a file cache.
 */

defined( 'ABSPATH' ) || exit;

final class Kivora_Speech {

	const ACTION = 'kivora_tts';

	const DEFAULT_VOICE = 'ar-EG-SalmaNeural';

	/**
	 * The reader's four voice names, each an espeak-ng variant of the Arabic
	 * voice with its own pitch and pace so that the four sound different.
	 */
	const VOICES = array(
		'ar-EG-SalmaNeural'   => array( 'variant' => 'ar+f3', 'pitch' => 55, 'speed' => 160 ),
		'ar-EG-ShakirNeural'  => array( 'variant' => 'ar+m3', 'pitch' => 40, 'speed' => 160 ),
		'ar-SA-ZariyahNeural' => array( 'variant' => 'ar+f4', 'pitch' => 70, 'speed' => 150 ),
		'ar-SA-HamedNeural'   => array( 'variant' => 'ar+m1', 'pitch' => 30, 'speed' => 145 ),
	);

	/**
	 * Longest text spoken, in characters (code points). The reader sends
	 * segments of at most 200, or one long word; a longer text is refused
	 * (400), never cut, so that nothing is silently left unsaid.
	 */
	const MAX_CHARS = 1000;

	/** Seconds espeak-ng may take before it is killed. */
	const TIMEOUT = 20;

	/** Cached files not served for this many days are removed. */
	const CACHE_DAYS = 30;

	/**
	 * MP3 settings: one channel at espeak-ng's 22.05 kHz, 32 kbit/s, which
	 * keeps Arabic speech clear at a tenth of the WAV's size.
	 */
	const MP3_KBPS = 32;

	public static function init() {
		add_action( 'wp_ajax_' . self::ACTION, array( __CLASS__, 'serve' ) );
		add_action( 'wp_ajax_nopriv_' . self::ACTION, array( __CLASS__, 'serve' ) );
	}

	public static function serve() {
		// WordPress adds slashes to request data; take the values as sent.
		$voice = isset( $_GET['v'] ) && is_string( $_GET['v'] ) ? wp_unslash( $_GET['v'] ) : '';
		$text  = isset( $_GET['t'] ) && is_string( $_GET['t'] ) ? wp_unslash( $_GET['t'] ) : '';

		if ( ! mb_check_encoding( $text, 'UTF-8' ) ) {
			self::fail( 400, 'kivora_tts_bad_text', 'النص المطلوب قراءته غير صالح.' );
		}
		$text = self::normalize( $text );
		if ( '' === $text ) {
			self::fail( 400, 'kivora_tts_empty', 'النص المطلوب قراءته فارغ.' );
		}
		if ( mb_strlen( $text, 'UTF-8' ) > self::MAX_CHARS ) {
			self::fail( 400, 'kivora_tts_too_long', 'النص المطلوب قراءته أطول من ' . self::MAX_CHARS . ' حرف.' );
		}
		if ( ! isset( self::VOICES[ $voice ] ) ) {
			$voice = self::DEFAULT_VOICE;
		}

		$settings = self::VOICES[ $voice ];
		$format   = self::lame_binary() ? 'mp3' : 'wav';
		$key      = hash( 'sha256', self::engine_tag( $settings, $format ) . "\0" . $voice . "\0" . $text );
		$dir      = self::cache_dir();
		$file     = $dir . '/' . substr( $key, 0, 2 ) . '/' . $key . '.' . $format;

		if ( is_file( $file ) && filesize( $file ) > 44 ) {
			// Served files stay young; the rest ages out of the cache.
			if ( filemtime( $file ) < time() - DAY_IN_SECONDS ) {
				@touch( $file );
			}
		} else {
			$made = self::synthesize( $settings, $text, $file, $format );
			if ( is_wp_error( $made ) ) {
				self::fail( (int) $made->get_error_data(), $made->get_error_code(), $made->get_error_message() );
			}
			if ( 1 === wp_rand( 1, 100 ) ) {
				self::prune( $dir );
			}
		}
		self::send( $file, $key );
	}

	/** Control characters become spaces; runs of white space one space. */
	private static function normalize( $text ) {
		$text = preg_replace( '/[\p{Cc}\p{Zl}\p{Zp}]+/u', ' ', $text );
		$text = preg_replace( '/\s+/u', ' ', $text );
		return trim( $text );
	}

	/** Part of the cache key: a change of voice settings or format speaks texts anew. */
	private static function engine_tag( array $settings, $format ) {
		$tag = 'espeak-ng|' . $settings['variant'] . '|' . $settings['pitch'] . '|' . $settings['speed'];
		return 'mp3' === $format ? $tag . '|lame|' . self::MP3_KBPS : $tag;
	}

	/**
	 * Where spoken files are kept: KIVORA_TTS_CACHE_DIR when the site defines
	 * it, else "kivora-tts" in the uploads folder.
	 */
	public static function cache_dir() {
		if ( defined( 'KIVORA_TTS_CACHE_DIR' ) && KIVORA_TTS_CACHE_DIR ) {
			return rtrim( KIVORA_TTS_CACHE_DIR, '/' );
		}
		$uploads = wp_upload_dir( null, false );
		return $uploads['basedir'] . '/kivora-tts';
	}

	/** Creates the cache folder, closed to direct web access. */
	public static function prepare_cache_dir() {
		$dir = self::cache_dir();
		if ( ! wp_mkdir_p( $dir ) ) {
			return false;
		}
		if ( ! file_exists( $dir . '/index.html' ) ) {
			@file_put_contents( $dir . '/index.html', '' );
		}
		if ( ! file_exists( $dir . '/.htaccess' ) ) {
			@file_put_contents( $dir . '/.htaccess', "Require all denied\n" );
		}
		return true;
	}

	private static function espeak_binary() {
		if ( defined( 'KIVORA_ESPEAK_BIN' ) && is_executable( KIVORA_ESPEAK_BIN ) ) {
			return KIVORA_ESPEAK_BIN;
		}
		return self::installed( 'espeak-ng' );
	}

	/**
	 * The MP3 encoder, or null: the site then answers WAV. KIVORA_LAME_BIN,
	 * when defined, is the one used (empty: none).
	 */
	private static function lame_binary() {
		if ( defined( 'KIVORA_LAME_BIN' ) ) {
			return KIVORA_LAME_BIN && is_executable( KIVORA_LAME_BIN ) ? KIVORA_LAME_BIN : null;
		}
		return self::installed( 'lame' );
	}

	private static function installed( $name ) {
		foreach ( array( '/usr/bin/' . $name, '/usr/local/bin/' . $name ) as $candidate ) {
			if ( is_executable( $candidate ) ) {
				return $candidate;
			}
		}
		return null;
	}

	/**
	 * Speaks $text into $file, as WAV or MP3. espeak-ng writes the WAV itself
	 * with -w, which gives a correct header (its --stdout stream carries a
	 * bogus length); lame encodes that file. Both write to temporary names,
	 * and the result is renamed into place, so a reader of the cache never
	 * sees half a file.
	 */
	private static function synthesize( array $settings, $text, $file, $format ) {
		$bin = self::espeak_binary();
		if ( ! $bin || ! function_exists( 'proc_open' ) ) {
			return new WP_Error( 'kivora_tts_unavailable', 'خدمة القراءة الصوتية غير متاحة على الخادم.', 503 );
		}
		$failed = new WP_Error( 'kivora_tts_failed', 'تعذّرت قراءة النص صوتيًا.', 500 );
		if ( ! self::prepare_cache_dir() || ! wp_mkdir_p( dirname( $file ) ) ) {
			return $failed;
		}
		$part = dirname( $file ) . '/.part-' . wp_generate_password( 16, false );
		$wav  = $part . '.wav';

		$spoken = self::run(
			array(
				$bin,
				'-v', $settings['variant'],
				'-p', (string) $settings['pitch'],
				'-s', (string) $settings['speed'],
				'-b', '1', // input is UTF-8
				'-w', $wav,
				'--stdin',
			),
			$text . "\n"
		);
		clearstatcache( true, $wav );
		if ( ! $spoken || ! is_file( $wav ) || filesize( $wav ) <= 44 || ! self::is_wav( $wav ) ) {
			@unlink( $wav );
			return $failed;
		}
		$made = $wav;
		if ( 'mp3' === $format ) {
			$made    = $part . '.mp3';
			$encoded = self::run(
				array( self::lame_binary(), '--quiet', '-m', 'm', '-b', (string) self::MP3_KBPS, '--cbr', $wav, $made ),
				''
			);
			@unlink( $wav );
			clearstatcache( true, $made );
			if ( ! $encoded || ! is_file( $made ) || ! self::is_mp3( $made ) ) {
				@unlink( $made );
				return $failed;
			}
		}
		if ( ! @rename( $made, $file ) ) {
			@unlink( $made );
			return $failed;
		}
		return true;
	}

	/**
	 * Runs a program from its argument list (no shell), $input on its
	 * standard input, within TIMEOUT seconds; true when it exits with 0.
	 */
	private static function run( array $command, $input ) {
		$descriptors = array(
			0 => array( 'pipe', 'r' ),
			1 => array( 'file', '/dev/null', 'w' ),
			2 => array( 'file', '/dev/null', 'w' ),
		);
		$env         = array(
			'PATH'   => '/usr/bin:/bin',
			'LC_ALL' => 'C.UTF-8',
		);
		$process     = proc_open( $command, $descriptors, $pipes, sys_get_temp_dir(), $env );
		if ( ! is_resource( $process ) ) {
			return false;
		}
		fwrite( $pipes[0], $input );
		fclose( $pipes[0] );

		$deadline = microtime( true ) + self::TIMEOUT;
		$code     = -1;
		while ( true ) {
			$status = proc_get_status( $process );
			if ( ! $status['running'] ) {
				$code = $status['exitcode'];
				break;
			}
			if ( microtime( true ) > $deadline ) {
				proc_terminate( $process, 9 );
				break;
			}
			usleep( 5000 );
		}
		proc_close( $process );
		return 0 === $code;
	}

	private static function is_wav( $path ) {
		$head = (string) @file_get_contents( $path, false, null, 0, 12 );
		return 'RIFF' === substr( $head, 0, 4 ) && 'WAVE' === substr( $head, 8, 4 );
	}

	/** An MP3 file: an ID3 tag or an MPEG audio frame header first. */
	private static function is_mp3( $path ) {
		$head = (string) @file_get_contents( $path, false, null, 0, 3 );
		if ( strlen( $head ) < 3 ) {
			return false;
		}
		return 'ID3' === $head || ( "\xFF" === $head[0] && ( ord( $head[1] ) & 0xE0 ) === 0xE0 );
	}

	/**
	 * Sends the file with its length and long-lived caching (the address
	 * names its content). A single byte range is honoured, since media
	 * players ask for ranges when they seek.
	 */
	private static function send( $file, $key ) {
		while ( ob_get_level() > 0 ) {
			ob_end_clean();
		}
		$size = filesize( $file );
		$etag = '"' . $key . '"';

		header_remove( 'Expires' );
		header_remove( 'Pragma' );
		header( 'Content-Type: ' . ( '.mp3' === substr( $file, -4 ) ? 'audio/mpeg' : 'audio/wav' ) );
		header( 'Cache-Control: public, max-age=2592000, immutable' );
		header( 'ETag: ' . $etag );
		header( 'Accept-Ranges: bytes' );

		$if_none_match = isset( $_SERVER['HTTP_IF_NONE_MATCH'] ) ? trim( wp_unslash( $_SERVER['HTTP_IF_NONE_MATCH'] ) ) : '';
		if ( '' !== $if_none_match && ( $etag === $if_none_match || '*' === $if_none_match ) ) {
			status_header( 304 );
			exit;
		}

		$start = 0;
		$end   = $size - 1;
		$range = isset( $_SERVER['HTTP_RANGE'] ) ? trim( wp_unslash( $_SERVER['HTTP_RANGE'] ) ) : '';
		if ( '' !== $range && preg_match( '/^bytes=(\d*)-(\d*)$/', $range, $m ) && ( '' !== $m[1] || '' !== $m[2] ) ) {
			if ( '' === $m[1] ) {
				// The last N bytes.
				$start = max( 0, $size - (int) $m[2] );
			} else {
				$start = (int) $m[1];
				if ( '' !== $m[2] ) {
					$end = min( (int) $m[2], $size - 1 );
				}
			}
			if ( $start > $end || $start >= $size ) {
				status_header( 416 );
				header( 'Content-Range: bytes */' . $size );
				header( 'Content-Length: 0' );
				exit;
			}
			status_header( 206 );
			header( 'Content-Range: bytes ' . $start . '-' . $end . '/' . $size );
		} else {
			status_header( 200 );
		}
		$length = $end - $start + 1;
		header( 'Content-Length: ' . $length );

		if ( isset( $_SERVER['REQUEST_METHOD'] ) && 'HEAD' === $_SERVER['REQUEST_METHOD'] ) {
			exit;
		}
		$handle = fopen( $file, 'rb' );
		if ( $handle ) {
			fseek( $handle, $start );
			$left = $length;
			while ( $left > 0 && ! feof( $handle ) ) {
				$chunk = fread( $handle, min( 65536, $left ) );
				if ( false === $chunk || '' === $chunk ) {
					break;
				}
				echo $chunk; // phpcs:ignore WordPress.Security.EscapeOutput -- audio bytes
				$left -= strlen( $chunk );
			}
			fclose( $handle );
		}
		exit;
	}

	/** An error answer the reader can show: {"code", "message"} with its status. */
	private static function fail( $status, $code, $message ) {
		wp_send_json(
			array(
				'code'    => $code,
				'message' => $message,
				'data'    => array( 'status' => $status ),
			),
			$status
		);
	}

	/** Removes files not served for CACHE_DAYS days, and abandoned partial files. */
	private static function prune( $dir ) {
		$limit = time() - self::CACHE_DAYS * DAY_IN_SECONDS;
		foreach ( array_merge( (array) glob( $dir . '/*/*.wav' ), (array) glob( $dir . '/*/*.mp3' ) ) as $path ) {
			$old = @filemtime( $path );
			if ( false !== $old && $old < $limit ) {
				@unlink( $path );
			}
		}
		foreach ( (array) glob( $dir . '/*/.part-*' ) as $path ) {
			$old = @filemtime( $path );
			if ( false !== $old && $old < time() - HOUR_IN_SECONDS ) {
				@unlink( $path );
			}
		}
	}
}
