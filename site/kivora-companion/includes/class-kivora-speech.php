<?php
/**
 * Arabic speech of the site's published texts for the reader's radio:
 *   GET /wp-admin/admin-ajax.php?action=kivora_tts&v=<voice>&t=<text>
 * answers audio/mpeg (MP3, about 4 kB a second of speech), or audio/wav
 * (about 44 kB a second) on a server without the lame encoder. Open to
 * everyone, signed in or not.
 *
 * Only a text the radio would ask for is spoken: a segment of a published
 * post's title and excerpt (see Kivora_Segments) or one of the reader's
 * fixed lines. Anything else is refused before any work, so a client
 * cannot make the server speak (and store) texts of its own choosing. At
 * most "tts_slots" texts are spoken at once; beyond that the answer is 503
 * with Retry-After, so that speech never holds every PHP worker.
 *
 * Speech comes from espeak-ng and is encoded by lame, each started without a
 * shell from an argument list; the text goes in on espeak-ng's standard
 * input, so no text can become an option or a command. Each (voice, text)
 * pair is spoken once and then served from a file cache, which WP-Cron keeps
 * under its byte quota ("tts_cache_mb"), least recently served first.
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

	const PRUNE_HOOK = 'kivora_speech_prune';

	/**
	 * MP3 settings: one channel at espeak-ng's 22.05 kHz, 32 kbit/s, which
	 * keeps Arabic speech clear at a tenth of the WAV's size.
	 */
	const MP3_KBPS = 32;

	public static function init() {
		add_action( 'wp_ajax_' . self::ACTION, array( __CLASS__, 'serve' ) );
		add_action( 'wp_ajax_nopriv_' . self::ACTION, array( __CLASS__, 'serve' ) );
		add_action( self::PRUNE_HOOK, array( __CLASS__, 'prune' ) );
		add_action( 'init', array( __CLASS__, 'schedule_prune' ) );
	}

	public static function schedule_prune() {
		if ( ! wp_next_scheduled( self::PRUNE_HOOK ) ) {
			wp_schedule_event( time() + HOUR_IN_SECONDS, 'hourly', self::PRUNE_HOOK );
		}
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

		list( $file, $key ) = self::cache_file( $voice, $text );
		if ( is_file( $file ) && filesize( $file ) > 44 ) {
			// Served files stay young; the least recently served leave the cache first.
			if ( filemtime( $file ) < time() - HOUR_IN_SECONDS ) {
				@touch( $file );
			}
			self::send( $file, $key );
		}
		if ( Kivora_Throttle::exceeded( 'speech_misses' ) ) {
			$error = Kivora_Throttle::refusal( 'speech_misses' );
			header( 'Retry-After: ' . $error->get_error_data()['retry_after'] );
			self::fail( 429, $error->get_error_code(), $error->get_error_message() );
		}
		if ( ! Kivora_Segments::allowed( $text ) ) {
			Kivora_Throttle::hit( 'speech_misses' );
			self::fail( 403, 'kivora_tts_not_published', 'لا يقرأ الموقع إلا ما نشره من عناوين المقالات وملخصاتها.' );
		}
		$made = self::prepare( $voice, $text );
		if ( is_wp_error( $made ) ) {
			if ( 503 === (int) $made->get_error_data() && 'kivora_tts_busy' === $made->get_error_code() ) {
				header( 'Retry-After: ' . Kivora_Settings::get( 'tts_retry_after' ) );
			}
			self::fail( (int) $made->get_error_data(), $made->get_error_code(), $made->get_error_message() );
		}
		self::send( $file, $key );
	}

	/** The cache file of a (voice, normalized text) pair, and its key. */
	private static function cache_file( $voice, $text ) {
		$settings = self::VOICES[ $voice ];
		$format   = self::lame_binary() ? 'mp3' : 'wav';
		$key      = hash( 'sha256', self::engine_tag( $settings, $format ) . "\0" . $voice . "\0" . $text );
		return array( self::cache_dir() . '/' . substr( $key, 0, 2 ) . '/' . $key . '.' . $format, $key );
	}

	/**
	 * Speaks an allowed text into the cache unless it is there; true, or an
	 * error (503 "kivora_tts_busy" when every synthesis slot is taken).
	 */
	public static function prepare( $voice, $text ) {
		if ( ! isset( self::VOICES[ $voice ] ) ) {
			$voice = self::DEFAULT_VOICE;
		}
		$text = self::normalize( $text );
		list( $file ) = self::cache_file( $voice, $text );
		if ( is_file( $file ) && filesize( $file ) > 44 ) {
			return true;
		}
		$slot = self::take_slot();
		if ( ! $slot ) {
			return new WP_Error( 'kivora_tts_busy', 'خدمة القراءة الصوتية مشغولة الآن. حاول بعد قليل.', 503 );
		}
		$settings = self::VOICES[ $voice ];
		$made     = self::synthesize( $settings, $text, $file, self::lame_binary() ? 'mp3' : 'wav' );
		flock( $slot, LOCK_UN );
		fclose( $slot );
		return $made;
	}

	/**
	 * One of the "tts_slots" lock files, held (flock) for the time of a
	 * synthesis; null when all are held. The lock goes with the process, so
	 * a killed worker frees its slot.
	 */
	private static function take_slot() {
		$dir = self::cache_dir() . '/.slots';
		if ( ! self::prepare_cache_dir() || ! wp_mkdir_p( $dir ) ) {
			return null;
		}
		$slots = Kivora_Settings::get( 'tts_slots' );
		for ( $i = 0; $i < $slots; $i++ ) {
			$handle = @fopen( $dir . '/' . $i . '.lock', 'c' );
			if ( ! $handle ) {
				continue;
			}
			if ( flock( $handle, LOCK_EX | LOCK_NB ) ) {
				return $handle;
			}
			fclose( $handle );
		}
		return null;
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

	/**
	 * Keeps the cache under its quota, removing the least recently served
	 * files first, and removes abandoned partial files. Run by WP-Cron.
	 */
	public static function prune() {
		$dir   = self::cache_dir();
		$quota = (int) Kivora_Settings::get( 'tts_cache_mb' ) * 1024 * 1024;
		$files = array();
		$total = 0;
		foreach ( (array) glob( $dir . '/*', GLOB_ONLYDIR ) as $sub ) {
			foreach ( (array) scandir( $sub ) as $name ) {
				$path = $sub . '/' . $name;
				if ( 0 === strpos( $name, '.part-' ) ) {
					$old = @filemtime( $path );
					if ( false !== $old && $old < time() - HOUR_IN_SECONDS ) {
						@unlink( $path );
					}
					continue;
				}
				if ( ! preg_match( '/^[0-9a-f]{64}\.(mp3|wav)$/', $name ) ) {
					continue;
				}
				$size = (int) @filesize( $path );
				$files[ $path ] = array( (int) @filemtime( $path ), $size );
				$total += $size;
			}
		}
		if ( $total <= $quota ) {
			return;
		}
		uasort(
			$files,
			function ( $a, $b ) {
				return $a[0] <=> $b[0];
			}
		);
		foreach ( $files as $path => $info ) {
			if ( $total <= $quota ) {
				break;
			}
			if ( @unlink( $path ) ) {
				$total -= $info[1];
			}
		}
	}
}
